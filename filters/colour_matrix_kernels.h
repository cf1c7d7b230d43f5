// The colour matrix filter: an affine map of each pixel's red, green and blue.
#pragma once

#include "pixels/filter_bounds.h"
#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

constexpr int kColourMatrixSide = 5;
constexpr int kColourMatrixEntries = kColourMatrixSide * kColourMatrixSide;

// The fifteen entries a run uses, read once before the pixel loop. Channels are
// numbered 0 red, 1 green, 2 blue.
struct ColourMatrix {
    double weight[3][3];     // [output][input]: entry (input, output)
    double inputOffset[3];   // entry (3, input)
    double outputOffset[3];  // entry (output, 3)
};

// Takes the used entries out of the 25 stored ones ((x, y) at y * 5 + x).
ColourMatrix ColourMatrixOf(const double* entries);

// Per pixel, in double precision: R' = red + inputOffset[0] (likewise G', B');
// output c = weight[c][1] x G' + weight[c][0] x R', then + weight[c][2] x B', then
// + outputOffset[c]; each clamped to 0..255 and truncated toward zero. Writes red,
// green, blue and 0 into byte 3.
using ColourMatrixKernel = void(PixelView source, PixelView destination, FilterBounds bounds,
                                const ColourMatrix& matrix);
ColourMatrixKernel ColourMatrix_ref;

// What handlers call: the best variant for this processor.
ColourMatrixKernel ApplyColourMatrix;

// Several pixels at once, one double lane per pixel, with the reference's
// operations in the reference's order; the same bits for every pixel and matrix.
ColourMatrixKernel ColourMatrix_sse2, ColourMatrix_avx2, ColourMatrix_avx512;
inline constexpr KernelVariant<ColourMatrixKernel> kColourMatrixKernels[] = {
    QVX_VARIANT(ColourMatrix_ref, Scalar), QVX_VARIANT(ColourMatrix_sse2, Sse2), QVX_VARIANT(ColourMatrix_avx2, Avx2),
    QVX_VARIANT(ColourMatrix_avx512, Avx512)};
