// Kernels that compute whole new pixels from others: weighted and masked blends,
// and tinting. Each writes 0 into byte 3. Inputs may be the target itself: every
// position is read in full before it is written.
#pragma once

#include <cstdint>

#include "pixels/pixel_view.h"

// The fixed-point factors of two blend weights, trunc(weight * 1024). False when
// a weight is not a number or 255 * (|fs| + |fd|) exceeds the 32-bit range, where
// the per-pixel sums could overflow; such weights are not blended.
bool BlendFactors(double sourceWeight, double destWeight, int32_t& fs, int32_t& fd);

// Per colour byte: (source * fs + dest * fd) / 1024, truncated toward zero, stored
// as its low eight bits (no clamping). fs and fd must come from BlendFactors.
void Blend(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd);
void Blend_ref(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd);
// The vector forms take factors that fit 16 bits and hand any others to Blend_ref.
void Blend_sse2(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd);
void Blend_avx2(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd);

// Per colour byte, with m the mask's red byte: (dest * m + source * (255 - m)) / 255.
void BlendWithMask(const PixelView& target, const PixelView& source, const PixelView& dest, const PixelView& mask);
void BlendWithMask_ref(const PixelView& target, const PixelView& source, const PixelView& dest, const PixelView& mask);
void BlendWithMask_sse2(const PixelView& target, const PixelView& source, const PixelView& dest, const PixelView& mask);
void BlendWithMask_avx2(const PixelView& target, const PixelView& source, const PixelView& dest, const PixelView& mask);

// Grey weights and tint factors: the channels of two 0x00RRGGBB colours over 255.
struct TintWeights {
    double wr, wg, wb;
    double tr, tg, tb;
};
TintWeights TintWeightsOf(uint32_t greyBase, uint32_t tintBase);
// grey = (G * wg + R * wr) + B * wb; each channel grey * its tint factor, clamped
// above at 255 and truncated toward zero.
void Tint(const PixelView& view, const TintWeights& w);
void Tint_ref(const PixelView& view, const TintWeights& w);
void Tint_sse2(const PixelView& view, const TintWeights& w);
void Tint_avx2(const PixelView& view, const TintWeights& w);
void Tint_avx512(const PixelView& view, const TintWeights& w);
