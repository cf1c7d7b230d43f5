#include "transforms/shear.h"

#include <cstring>
#include <new>

namespace {

inline uint32_t load(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

inline void store(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

inline int32_t product(uint32_t part, double weight) { return static_cast<int32_t>(part * weight); }

struct ShareByProduct {
    explicit ShareByProduct(double w) : weight(w) {}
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

// One line's shear, pixel by pixel, so that neighbouring lines can be advanced
// side by side: fill(), then pixel(i, ...) for i = 0 .. n - 1, then finish(n).
template <typename Share>
class LineShear {
public:
    LineShear(uint8_t* destination, intptr_t destinationStep, int32_t m, int32_t offset, uint32_t background,
              const Share& shareOf)
        : destination_(destination), step_(destinationStep), m_(m), offset_(offset), background_(background),
          shareOf_(shareOf), bgRed_(background >> 16 & 255), bgGreen_(background >> 8 & 255), bgBlue_(background & 255),
          carryRed_(shareOf(bgRed_)), carryGreen_(shareOf(bgGreen_)), carryBlue_(shareOf(bgBlue_)) {}

    void fillPlace(int32_t j) const { store(destination_ + j * step_, background_); }

    // Only pixels whose shifted place lies inside the destination are written, but
    // every one passes its share on to the next.
    void pixel(int32_t i, uint32_t p) {
        const int32_t red = p >> 16 & 255, green = p >> 8 & 255, blue = p & 255;
        const int32_t shareRed = shareOf_(red), shareGreen = shareOf_(green), shareBlue = shareOf_(blue);
        const int64_t at = static_cast<int64_t>(i) + offset_;
        if (at >= 0 && at < m_)
            store(destination_ + at * step_,
                  pack(red - shareRed + carryRed_, green - shareGreen + carryGreen_, blue - shareBlue + carryBlue_));
        carryRed_ = shareRed;
        carryGreen_ = shareGreen;
        carryBlue_ = shareBlue;
    }

    void finish(int32_t n) const {
        const int64_t end = static_cast<int64_t>(n) + offset_;
        if (end >= 0 && end < m_)
            store(destination_ + end * step_,
                  pack(bgRed_ - shareOf_(bgRed_) + carryRed_, bgGreen_ - shareOf_(bgGreen_) + carryGreen_,
                       bgBlue_ - shareOf_(bgBlue_) + carryBlue_));
    }

private:
    uint8_t* destination_;
    intptr_t step_;
    int32_t m_, offset_;
    uint32_t background_;
    Share shareOf_;
    int32_t bgRed_, bgGreen_, bgBlue_;
    int32_t carryRed_, carryGreen_, carryBlue_;
};

template <typename Share>
void Shear(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination, intptr_t destinationStep,
           int32_t m, int32_t offset, uint32_t background, const Share& shareOf) {
    // With weight 0.25, offset 1, background 0 and channel values 100, 200, the shares are 25 and
    // 50: place 1 gets 75, place 2 gets 150 + 25 = 175, and finish puts the remaining 50 at place
    // 3.
    LineShear<Share> line(destination, destinationStep, m, offset, background, shareOf);
    for (int32_t j = 0; j < m; ++j) line.fillPlace(j);
    for (int32_t i = 0; i < n; ++i) line.pixel(i, load(source + i * sourceStep));
    line.finish(n);
}

// Neighbouring lines side by side: each line's steps in its own order, and the
// places of one step of all lines close together in memory.
constexpr int32_t kAhead = 24;

template <typename Share>
void ShearSideBySide(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                     intptr_t destinationStep, int32_t m, intptr_t lineStep, int32_t lines, const int32_t* offsets,
                     const double* weights, uint32_t background) {
    // Raw storage, since LineShear has no default constructor; the loop below constructs only the
    // first `lines` entries, so `lines` must not exceed kShearSideBySide.
    alignas(LineShear<Share>) unsigned char storage[kShearSideBySide][sizeof(LineShear<Share>)];
    LineShear<Share>* line = reinterpret_cast<LineShear<Share>*>(storage);
    for (int32_t c = 0; c < lines; ++c)
        new (&line[c]) LineShear<Share>(destination + c * lineStep, destinationStep, m, offsets[c], background,
                                        Share(weights[c]));
    // Each step moves to another row of both pictures, on another page, where the
    // processor's own prefetching stops: the rows kAhead steps on are asked for
    // early, the destination's from the line whose places lie lowest.
    int32_t lowest = 0;
    // The largest offset reaches a destination row first; the other lines come to it at the same
    // step or later, when it has already been asked for.
    for (int32_t c = 1; c < lines; ++c)
        if (offsets[c] > offsets[lowest]) lowest = c;
    const intptr_t span = (lines - 1) * lineStep + 3;
    auto prefetch = [span](const uint8_t* at) {
        __builtin_prefetch(at, 1);
        __builtin_prefetch(at + span, 1);
    };
    for (int32_t j = 0; j < m; ++j) {
        if (j + kAhead < m) prefetch(destination + (j + kAhead) * destinationStep);
        for (int32_t c = 0; c < lines; ++c) line[c].fillPlace(j);
    }
    for (int32_t i = 0; i < n; ++i) {
        if (i + kAhead < n) prefetch(source + (i + kAhead) * sourceStep);
        // Summed in 64 bits so that a large offset cannot overflow; it may be negative or past the
        // end, hence the range test.
        const int64_t ahead = static_cast<int64_t>(i) + kAhead + offsets[lowest];
        if (ahead >= 0 && ahead < m) prefetch(destination + ahead * destinationStep);
        const uint8_t* at = source + i * sourceStep;
        for (int32_t c = 0; c < lines; ++c) line[c].pixel(i, load(at + c * lineStep));
    }
    // Must follow the last pixel, whose share each line still carries.
    for (int32_t c = 0; c < lines; ++c) line[c].finish(n);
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

void ShearLinesSideBySide(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                          intptr_t destinationStep, int32_t m, intptr_t lineStep, int32_t lines, const int32_t* offsets,
                          const double* weights, uint32_t background) {
    if (n < 256)
        ShearSideBySide<ShareByProduct>(source, sourceStep, n, destination, destinationStep, m, lineStep, lines,
                                        offsets, weights, background);
    else
        ShearSideBySide<ShareTable>(source, sourceStep, n, destination, destinationStep, m, lineStep, lines, offsets,
                                    weights, background);
}
