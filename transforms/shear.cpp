#include "transforms/shear.h"

#include <cstring>

namespace {

inline uint32_t load(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

inline void store(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

inline int32_t product(uint32_t part, double weight) { return static_cast<int32_t>(part * weight); }

struct ShareByProduct {
    double weight;
    int32_t operator()(uint32_t part) const { return product(part, weight); }
};

// The shares of the 256 possible parts, filled with the very same product and
// truncation, so that a long line costs lookups instead of three conversions per
// pixel.
struct ShareTable {
    int32_t of[256];
    explicit ShareTable(double weight) {
        for (uint32_t v = 0; v < 256; ++v) of[v] = product(v, weight);
    }
    int32_t operator()(uint32_t part) const { return of[part]; }
};

inline uint32_t pack(int32_t red, int32_t green, int32_t blue) {
    return static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
}

template <typename Share>
void Shear(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination, intptr_t destinationStep,
           int32_t m, int32_t offset, uint32_t background, const Share& shareOf) {
    for (int32_t j = 0; j < m; ++j) store(destination + j * destinationStep, background);

    const int32_t bgRed = background >> 16 & 255, bgGreen = background >> 8 & 255, bgBlue = background & 255;
    int32_t carryRed = shareOf(bgRed), carryGreen = shareOf(bgGreen), carryBlue = shareOf(bgBlue);

    // Only pixels whose shifted place lies inside the destination are written, but
    // every one passes its share on to the next.
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = load(source + i * sourceStep);
        const int32_t red = p >> 16 & 255, green = p >> 8 & 255, blue = p & 255;
        const int32_t shareRed = shareOf(red), shareGreen = shareOf(green), shareBlue = shareOf(blue);
        const int64_t at = static_cast<int64_t>(i) + offset;
        if (at >= 0 && at < m)
            store(destination + at * destinationStep,
                  pack(red - shareRed + carryRed, green - shareGreen + carryGreen, blue - shareBlue + carryBlue));
        carryRed = shareRed;
        carryGreen = shareGreen;
        carryBlue = shareBlue;
    }

    const int64_t end = static_cast<int64_t>(n) + offset;
    if (end >= 0 && end < m)
        store(destination + end * destinationStep,
              pack(bgRed - shareOf(bgRed) + carryRed, bgGreen - shareOf(bgGreen) + carryGreen,
                   bgBlue - shareOf(bgBlue) + carryBlue));
}

}  // namespace

void ShearLine(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination, intptr_t destinationStep,
               int32_t m, int32_t offset, double weight, uint32_t background) {
    if (n < 256)
        Shear(source, sourceStep, n, destination, destinationStep, m, offset, background, ShareByProduct{weight});
    else
        Shear(source, sourceStep, n, destination, destinationStep, m, offset, background, ShareTable(weight));
}

void ShearLine_ref(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                   intptr_t destinationStep, int32_t m, int32_t offset, double weight, uint32_t background) {
    Shear(source, sourceStep, n, destination, destinationStep, m, offset, background, ShareByProduct{weight});
}
