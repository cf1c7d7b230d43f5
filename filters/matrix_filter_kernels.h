// The 5 x 5 matrix filter: each written pixel is the weighted sum of its
// neighbourhood, displaced, scaled, truncated and clamped, channel by channel.
#pragma once

#include <cstdint>

#include "pixels/filter_bounds.h"
#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

constexpr int kMatrixSide = 5;
constexpr int kMatrixEntries = kMatrixSide * kMatrixSide;
// Entries at or above this leave their neighbour out of the sum.
constexpr int32_t kSkippedWeight = 255;

struct MatrixFilter {
    const int32_t* weights;  // 25 entries, (x, y) at y * 5 + x, row 0 two rows above the centre
    int32_t displacement;
    double scale;
    bool red, green, blue;  // at least one
};

// Writes the pixels whose whole 5 x 5 neighbourhood lies inside the bounds, rows
// from the top, left to right. Per selected channel: S = sum over rows j (outer)
// and columns k (inner) of weight(k, j) x source(x - 2 + k, y - 2 + j), skipping
// weights of 255 or more; V = S + displacement, times scale (truncated toward
// zero) unless scale is exactly 1.0; clamped to 0..255. All three channels
// selected: byte 3 becomes 0; two: the unselected colour byte is kept and byte 3
// becomes 0; one: only its byte changes. Sums are exact in 64 bits, so extreme
// weights clamp instead of overflowing.
using MatrixFilterKernel = void(PixelView source, PixelView destination, FilterBounds bounds,
                                const MatrixFilter& filter);
MatrixFilterKernel MatrixFilter_ref;

// Whether no sum of the filter can leave the 32-bit range.
bool MatrixFitsInt32(const MatrixFilter& filter);
// The same results as MatrixFilter_ref, with 32-bit sums where they cannot
// overflow (cheaper on a 32-bit processor), and 64-bit ones otherwise.
MatrixFilterKernel MatrixFilter_int32;

// What handlers call (the settings struct has the plain name): the best variant
// for this processor, all giving MatrixFilter_ref's results.
MatrixFilterKernel ApplyMatrixFilter;

// Vector variants: several output pixels at once, with 16-bit products summed in
// 32-bit lanes. Integer sums are exact whatever their order, so they equal the
// reference wherever the 32-bit bound holds and every used weight fits 16 bits;
// otherwise, and when the views share memory (the reference then reads pixels it
// has written), they hand the run to MatrixFilter_int32.
MatrixFilterKernel MatrixFilter_sse2, MatrixFilter_avx2, MatrixFilter_avx512;
// With AVX-512 VBMI: each channel's bytes of two taps placed as 16-bit pairs by one
// two-table byte permute, so that a step's sums are three vectors, one a channel.
MatrixFilterKernel MatrixFilter_avx512vbmi;
// Its preference: 64-bit builds. A step of it holds more vectors than the eight
// registers of the 32-bit build, where the AVX-512 (BW) form, summing half a step at
// a time, is measured faster; there the VBMI form is only compared.
inline bool MatrixVbmiSuitsBuild() { return sizeof(void*) == 8; }
// The 32-bit sums at every level, QVX_KERNELS=scalar included.
inline constexpr KernelVariant<MatrixFilterKernel> kMatrixFilterKernels[] = {
    QVX_VARIANT(MatrixFilter_ref, Scalar), QVX_VARIANT(MatrixFilter_int32, Scalar),
    QVX_VARIANT(MatrixFilter_sse2, Sse2), QVX_VARIANT(MatrixFilter_avx2, Avx2),
    QVX_VARIANT(MatrixFilter_avx512, Avx512),
    QVX_VARIANT(MatrixFilter_avx512vbmi, Avx512, DetectedAvx512Vbmi, MatrixVbmiSuitsBuild)};
