// What the shear kernels share: one line's shear as a class that is fed one
// source pixel at a time, and the shares it takes. For shear_kernels.cpp and its x86
// variants only.
#pragma once

#include <cstdint>
#include <cstring>

namespace shear_line {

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

    // What pixel() leaves for the next pixel, without writing: for pixels that a
    // caller has placed itself, or that land outside the destination.
    void handOn(uint32_t p) {
        carryRed_ = shareOf_(p >> 16 & 255);
        carryGreen_ = shareOf_(p >> 8 & 255);
        carryBlue_ = shareOf_(p & 255);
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

}  // namespace shear_line
