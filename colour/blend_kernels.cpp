#include "colour/blend_kernels.h"

#include <cmath>

bool BlendFactors(double sourceWeight, double destWeight, int32_t& fs, int32_t& fd) {
    double s = std::trunc(sourceWeight * 1024.0);
    double d = std::trunc(destWeight * 1024.0);
    // Byte values reach 255, so |v| <= 255 * (|fs| + |fd|) must fit in 32 bits.
    // Written so that a weight that is not a number fails the test too.
    if (!(std::fabs(s) + std::fabs(d) <= 2147483647.0 / 255.0)) return false;
    fs = static_cast<int32_t>(s);
    fd = static_cast<int32_t>(d);
    return true;
}

namespace {
inline uint32_t BlendByte(uint32_t source, int32_t fs, uint32_t dest, int32_t fd) {
    int32_t v = static_cast<int32_t>(source) * fs + static_cast<int32_t>(dest) * fd;
    return static_cast<uint32_t>(v / 1024) & 0xFF;  // division truncates toward zero
}

inline uint32_t MaskByte(uint32_t source, uint32_t dest, uint32_t m) { return (dest * m + source * (255 - m)) / 255; }

inline uint32_t TintByte(double value) {
    if (value > 255.0) value = 255.0;
    return static_cast<uint32_t>(value);  // never negative: no term is
}
}  // namespace

void Blend(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd) {
    for (int32_t y = 0; y < target.height; ++y) {
        const uint32_t* s = source.row(y);
        const uint32_t* d = dest.row(y);
        uint32_t* t = target.row(y);
        for (int32_t x = 0; x < target.width; ++x) {
            uint32_t sp = s[x], dp = d[x];
            t[x] = BlendByte(sp >> 16 & 0xFF, fs, dp >> 16 & 0xFF, fd) << 16 |
                   BlendByte(sp >> 8 & 0xFF, fs, dp >> 8 & 0xFF, fd) << 8 | BlendByte(sp & 0xFF, fs, dp & 0xFF, fd);
        }
    }
}

void BlendWithMask(const PixelView& target, const PixelView& source, const PixelView& dest, const PixelView& mask) {
    for (int32_t y = 0; y < target.height; ++y) {
        const uint32_t* s = source.row(y);
        const uint32_t* d = dest.row(y);
        const uint32_t* k = mask.row(y);
        uint32_t* t = target.row(y);
        for (int32_t x = 0; x < target.width; ++x) {
            uint32_t sp = s[x], dp = d[x], m = k[x] >> 16 & 0xFF;
            t[x] = MaskByte(sp >> 16 & 0xFF, dp >> 16 & 0xFF, m) << 16 |
                   MaskByte(sp >> 8 & 0xFF, dp >> 8 & 0xFF, m) << 8 | MaskByte(sp & 0xFF, dp & 0xFF, m);
        }
    }
}

TintWeights TintWeightsOf(uint32_t greyBase, uint32_t tintBase) {
    return {(greyBase >> 16 & 0xFF) / 255.0, (greyBase >> 8 & 0xFF) / 255.0, (greyBase & 0xFF) / 255.0,
            (tintBase >> 16 & 0xFF) / 255.0, (tintBase >> 8 & 0xFF) / 255.0, (tintBase & 0xFF) / 255.0};
}

void Tint(const PixelView& view, const TintWeights& w) {
    for (int32_t y = 0; y < view.height; ++y) {
        uint32_t* row = view.row(y);
        for (int32_t x = 0; x < view.width; ++x) {
            uint32_t p = row[x];
            double r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            double grey = (g * w.wg + r * w.wr) + b * w.wb;
            row[x] = TintByte(grey * w.tr) << 16 | TintByte(grey * w.tg) << 8 | TintByte(grey * w.tb);
        }
    }
}
