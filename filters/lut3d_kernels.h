// Colour mapping through a three-dimensional lookup table with tetrahedral
// interpolation between its lattice points.
#pragma once

#include <cstdint>

#include "pixels/filter_bounds.h"
#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

// The lattice has 17 points per axis; point i stands for channel value 17 * i, so
// points 0..15 cover 0..255 and point 16 is kept but never read by the mapping.
constexpr int32_t kLut3DPoints = 17;
// Doubles in a table: element (r, g, b, x) is number ((r * 17 + g) * 17 + b) * 3 + x,
// x being the output channel (0 red, 1 green, 2 blue).
constexpr int32_t kLut3DElements = kLut3DPoints * kLut3DPoints * kLut3DPoints * 3;

constexpr int32_t Lut3DIndex(int32_t r, int32_t g, int32_t b, int32_t x) {
    return ((r * kLut3DPoints + g) * kLut3DPoints + b) * 3 + x;
}

// Maps each pixel of `bounds` in `source` into the pixel at the same place of
// `destination` (views of the same size, which may be the same pixels), rows from
// the top, pixels left to right. Per pixel: cell r0 = R / 17
// (r1 = r0 + 1, at most 15), fraction fr = (R mod 17) / 17, likewise for G and B; the
// tetrahedron is picked by strict comparisons of the fractions, and each output
// channel is ((w0 * V0 + w1 * V1) + w2 * V2) + w3 * V3, truncated toward zero and
// clamped to 0..255. Writes red, green and blue, and 0 into the spare byte.
using Lut3DKernel = void(const PixelView& source, const PixelView& destination, FilterBounds bounds,
                         const double* table);
Lut3DKernel MapThroughLut3D_ref;

// What handlers call: the best variant for this processor.
Lut3DKernel MapThroughLut3D;

// Several pixels at once with no branch: the tetrahedron is picked by comparing
// the remainders mod 17 (the fractions' order, as m / 17.0 is strictly increasing
// in m), its weights are the same differences of the same fraction doubles, and
// each channel's terms are multiplied and added in the reference's order. Equal
// to MapThroughLut3D_ref for every pixel and table. The AVX2 variant loads four
// doubles from each point it reads, one more than the point's channels (AVX-512
// reads a copy of the table padded to four doubles a point): the table must be the whole kLut3DElements doubles (the mapping reads no point beyond
// (15, 15, 15), so that double is always inside it).
Lut3DKernel MapThroughLut3D_sse2, MapThroughLut3D_avx2, MapThroughLut3D_avx512;
inline constexpr KernelVariant<Lut3DKernel> kLut3DKernels[] = {
    QVX_VARIANT(MapThroughLut3D_ref, Scalar), QVX_VARIANT(MapThroughLut3D_sse2, Sse2),
    QVX_VARIANT(MapThroughLut3D_avx2, Avx2), QVX_VARIANT(MapThroughLut3D_avx512, Avx512)};

// The fraction of a remainder m (0..16) of a channel value divided by 17: m / 17.0.
double Lut3DFraction(uint32_t remainder);
