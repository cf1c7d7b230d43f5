#include "transforms/shear.h"

#include <cstring>

namespace {

inline uint32_t load(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

inline void store(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

inline int32_t share(uint32_t part, double weight) { return static_cast<int32_t>(part * weight); }

}  // namespace

void ShearLine(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination, intptr_t destinationStep,
               int32_t m, int32_t offset, double weight, uint32_t background) {
    for (int32_t j = 0; j < m; ++j) store(destination + j * destinationStep, background);

    const uint32_t bgRed = background >> 16 & 255, bgGreen = background >> 8 & 255, bgBlue = background & 255;
    int32_t carryRed = share(bgRed, weight), carryGreen = share(bgGreen, weight), carryBlue = share(bgBlue, weight);

    // Only source pixels whose shifted place lies inside the destination are
    // written, but every one passes its share on to the next.
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = load(source + i * sourceStep);
        const uint32_t red = p >> 16 & 255, green = p >> 8 & 255, blue = p & 255;
        const int32_t shareRed = share(red, weight), shareGreen = share(green, weight), shareBlue = share(blue, weight);
        const int64_t at = static_cast<int64_t>(i) + offset;
        if (at >= 0 && at < m) {
            const uint32_t out = static_cast<uint32_t>(static_cast<int32_t>(red) - shareRed + carryRed) << 16 |
                                 static_cast<uint32_t>(static_cast<int32_t>(green) - shareGreen + carryGreen) << 8 |
                                 static_cast<uint32_t>(static_cast<int32_t>(blue) - shareBlue + carryBlue);
            store(destination + at * destinationStep, out);
        }
        carryRed = shareRed;
        carryGreen = shareGreen;
        carryBlue = shareBlue;
    }

    const int64_t end = static_cast<int64_t>(n) + offset;
    if (end >= 0 && end < m) {
        const uint32_t out =
            static_cast<uint32_t>(static_cast<int32_t>(bgRed) - share(bgRed, weight) + carryRed) << 16 |
            static_cast<uint32_t>(static_cast<int32_t>(bgGreen) - share(bgGreen, weight) + carryGreen) << 8 |
            static_cast<uint32_t>(static_cast<int32_t>(bgBlue) - share(bgBlue, weight) + carryBlue);
        store(destination + end * destinationStep, out);
    }
}
