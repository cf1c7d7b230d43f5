// Kernels that compute whole new pixels from others: weighted and masked blends,
// and tinting. Each writes 0 into byte 3. Inputs may be the target itself: every
// position is read in full before it is written.
#pragma once

#include <cstdint>

#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

// The fixed-point factors of two blend weights, trunc(weight * 1024). False when
// a weight is not a number or 255 * (|fs| + |fd|) exceeds the 32-bit range, where
// the per-pixel sums could overflow; such weights are not blended.
bool BlendFactors(double sourceWeight, double destWeight, int32_t& fs, int32_t& fd);

// Per colour byte: (source * fs + dest * fd) / 1024, truncated toward zero, stored
// as its low eight bits (no clamping). fs and fd must come from BlendFactors.
using BlendKernel = void(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest,
                         int32_t fd);
BlendKernel Blend, Blend_ref;
// The vector forms take factors that fit 16 bits and hand any others to Blend_ref.
BlendKernel Blend_sse2, Blend_avx2;
inline constexpr KernelVariant<BlendKernel> kBlendKernels[] = {
    QVX_VARIANT(Blend_ref, Scalar), QVX_VARIANT(Blend_sse2, Sse2), QVX_VARIANT(Blend_avx2, Avx2)};

// Inputs source, dest, mask; per colour byte, with m the mask's red byte:
// (dest * m + source * (255 - m)) / 255.
ThreeInputKernel BlendWithMask, BlendWithMask_ref, BlendWithMask_sse2, BlendWithMask_avx2;
inline constexpr KernelVariant<ThreeInputKernel> kBlendWithMaskKernels[] = {
    QVX_VARIANT(BlendWithMask_ref, Scalar), QVX_VARIANT(BlendWithMask_sse2, Sse2),
    QVX_VARIANT(BlendWithMask_avx2, Avx2)};

// Grey weights and tint factors: the channels of two 0x00RRGGBB colours over 255.
struct TintWeights {
    double wr, wg, wb;
    double tr, tg, tb;
};
TintWeights TintWeightsOf(uint32_t greyBase, uint32_t tintBase);
// grey = (G * wg + R * wr) + B * wb; each channel grey * its tint factor, clamped
// above at 255 and truncated toward zero.
using TintKernel = void(const PixelView& view, const TintWeights& w);
TintKernel Tint, Tint_ref, Tint_sse2, Tint_avx2, Tint_avx512;
inline constexpr KernelVariant<TintKernel> kTintKernels[] = {
    QVX_VARIANT(Tint_ref, Scalar), QVX_VARIANT(Tint_sse2, Sse2), QVX_VARIANT(Tint_avx2, Avx2),
    QVX_VARIANT(Tint_avx512, Avx512)};
