#include "colour/blend_kernels.h"

#include <cmath>

#include "pixels/pixel_loops.h"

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

void Blend_ref(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd) {
    MapPixels(
        target,
        [fs, fd](uint32_t s, uint32_t d) {
            return BlendByte(s >> 16 & 0xFF, fs, d >> 16 & 0xFF, fd) << 16 |
                   BlendByte(s >> 8 & 0xFF, fs, d >> 8 & 0xFF, fd) << 8 | BlendByte(s & 0xFF, fs, d & 0xFF, fd);
        },
        source, dest);
}

void BlendWithMask_ref(const PixelView& target, const PixelView& source, const PixelView& dest, const PixelView& mask) {
    MapPixels(
        target,
        [](uint32_t s, uint32_t d, uint32_t k) {
            uint32_t m = k >> 16 & 0xFF;
            return MaskByte(s >> 16 & 0xFF, d >> 16 & 0xFF, m) << 16 | MaskByte(s >> 8 & 0xFF, d >> 8 & 0xFF, m) << 8 |
                   MaskByte(s & 0xFF, d & 0xFF, m);
        },
        source, dest, mask);
}

TintWeights TintWeightsOf(uint32_t greyBase, uint32_t tintBase) {
    return {(greyBase >> 16 & 0xFF) / 255.0, (greyBase >> 8 & 0xFF) / 255.0, (greyBase & 0xFF) / 255.0,
            (tintBase >> 16 & 0xFF) / 255.0, (tintBase >> 8 & 0xFF) / 255.0, (tintBase & 0xFF) / 255.0};
}

void Tint_ref(const PixelView& view, const TintWeights& w) {
    MapPixels(
        view,
        [&w](uint32_t p) {
            double r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            double grey = (g * w.wg + r * w.wr) + b * w.wb;
            return TintByte(grey * w.tr) << 16 | TintByte(grey * w.tg) << 8 | TintByte(grey * w.tb);
        },
        view);
}

void Blend(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd) {
    Chosen<kBlendKernels>()(target, source, fs, dest, fd);
}

void BlendWithMask(const PixelView& target, const PixelView& source, const PixelView& dest, const PixelView& mask) {
    Chosen<kBlendWithMaskKernels>()(target, source, dest, mask);
}

void Tint(const PixelView& view, const TintWeights& w) {
    Chosen<kTintKernels>()(view, w);
}
