// Sepia toning: every pixel of the region becomes a weighted grey level plus an
// offset per channel.
#pragma once

#include <cstdint>

#include "pixels/filter_bounds.h"
#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

// Weights in 1/1024 steps and whole-number offsets, as one run uses them.
struct SepiaTone {
    int32_t weightRed, weightGreen, weightBlue;
    int32_t offsetRed, offsetGreen, offsetBlue;
};

// A weight as a run uses it: weight x 1024 truncated toward zero, saturated to
// the 32-bit range (NaN gives 0).
int32_t SepiaWeight(double factor);

// Per pixel: grey = (green x wG + red x wR + blue x wB) / 1024, truncated toward
// zero; each colour byte = grey + its offset clamped to 0..255; byte 3 = 0.
// The sums are exact (64-bit), so no weight or offset can overflow them; where
// 32-bit sums would not overflow the results are the same.
using SepiaKernel = void(PixelView source, PixelView destination, FilterBounds bounds, const SepiaTone& tone);
SepiaKernel SepiaTone_ref;

// What handlers call: the best variant for this processor.
SepiaKernel ApplySepiaTone;

// Several pixels at once in 32-bit lanes, when every weight fits 16 bits (the
// default weights and any factor within about +-32); otherwise the reference.
// Then no sum can exceed 3 x 255 x 32768 in size, so the 32-bit sums are exact in
// any order; the division truncates as the reference's does, and an offset beyond
// +-65536 gives the same clamped channels as +-65536 (a grey level is within
// +-32768), so grey + offset cannot overflow either.
SepiaKernel SepiaTone_sse2, SepiaTone_avx2;
inline constexpr KernelVariant<SepiaKernel> kSepiaKernels[] = {
    QVX_VARIANT(SepiaTone_ref, Scalar), QVX_VARIANT(SepiaTone_sse2, Sse2), QVX_VARIANT(SepiaTone_avx2, Avx2)};
