/*
 * Computes blends and tints pixel by pixel in the _ref functions, while Blend, BlendWithMask and
 * Tint call the form that Chosen picks from a kernel table. BlendFactors has to accept the weights
 * first, as the blend's 32-bit sums rely on its limit.
 */
#include "colour/blend_kernels.h"

#include <cmath>

#include "pixels/channel.h"
#include "pixels/row_walker.h"

bool BlendFactors(double sourceWeight, double destWeight, int32_t& fs, int32_t& fd) {
    // Ten fractional bits, cut toward zero: 0.3 becomes 307 and -0.3 becomes -307.
    double s = std::trunc(sourceWeight * 1024.0);
    double d = std::trunc(destWeight * 1024.0);
    // Byte values reach 255, so |v| <= 255 * (|fs| + |fd|) must fit in 32 bits.
    // Written so that a weight that is not a number fails the test too.
    if (!(std::fabs(s) + std::fabs(d) <= 2147483647.0 / 255.0)) return false;
    // Converted only after the test, since casting a double outside the range of int32_t is
    // undefined. A refusal leaves fs and fd unset.
    fs = static_cast<int32_t>(s);
    fd = static_cast<int32_t>(d);
    return true;
}

namespace {
inline uint32_t BlendByte(uint32_t source, int32_t fs, uint32_t dest, int32_t fd) {
    int32_t v = static_cast<int32_t>(source) * fs + static_cast<int32_t>(dest) * fd;
    // The mask wraps instead of saturating: a quotient of 400 gives 144, and -1 gives 255. A right
    // shift would not do for the division, as it takes -1500 to -2 and not to -1.
    return static_cast<uint32_t>(v / 1024) & 0xFF;  // division truncates toward zero
}

// The weights add up to 255, so m = 0 gives source and m = 255 gives dest exactly. With source
// 100, dest 200 and m = 51 the result is 30600 / 255 = 120.
inline uint32_t MaskByte(uint32_t source, uint32_t dest, uint32_t m) { return (dest * m + source * (255 - m)) / 255; }
}  // namespace

void Blend_ref(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd) {
    MapPixels(
        target,
        [fs, fd](uint32_t s, uint32_t d) {
            return PixelOf(BlendByte(RedOf(s), fs, RedOf(d), fd), BlendByte(GreenOf(s), fs, GreenOf(d), fd),
                           BlendByte(BlueOf(s), fs, BlueOf(d), fd));
        },
        source, dest);
}

void BlendWithMask_ref(const PixelView& target, const PixelView& source, const PixelView& dest, const PixelView& mask) {
    MapPixels(
        target,
        [](uint32_t s, uint32_t d, uint32_t k) {
            uint32_t m = RedOf(k);
            return PixelOf(MaskByte(RedOf(s), RedOf(d), m), MaskByte(GreenOf(s), GreenOf(d), m),
                           MaskByte(BlueOf(s), BlueOf(d), m));
        },
        source, dest, mask);
}

TintWeights TintWeightsOf(uint32_t greyBase, uint32_t tintBase) {
    return {RedOf(greyBase) / 255.0, GreenOf(greyBase) / 255.0, BlueOf(greyBase) / 255.0,
            RedOf(tintBase) / 255.0, GreenOf(tintBase) / 255.0, BlueOf(tintBase) / 255.0};
}

void Tint_ref(const PixelView& view, const TintWeights& w) {
    MapPixels(
        view,
        [&w](uint32_t p) {
            double r = RedOf(p), g = GreenOf(p), b = BlueOf(p);
            // Floating-point sums depend on their grouping, so another order could change the last
            // bit and, at a boundary, the resulting byte.
            double grey = (g * w.wg + r * w.wr) + b * w.wb;  // never negative: no term is
            return PixelOf(ChannelFromDouble(grey * w.tr), ChannelFromDouble(grey * w.tg),
                           ChannelFromDouble(grey * w.tb));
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
