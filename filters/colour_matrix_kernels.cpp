/*
 * Applies an affine colour map to a region's pixels in double precision. ColourMatrixOf sorts the
 * stored entries into weights and offsets, and ApplyColourMatrix passes the result to the kernel
 * chosen for the processor.
 */
#include "filters/colour_matrix_kernels.h"

#include "pixels/channel.h"
#include "pixels/row_walker.h"

namespace {
constexpr int kOffsetIndex = 3;  // the column of input offsets and the row of output offsets
}  // namespace

ColourMatrix ColourMatrixOf(const double* entries) {
    ColourMatrix m;
    for (int c = 0; c < 3; ++c) {
        for (int input = 0; input < 3; ++input) m.weight[c][input] = entries[c * kColourMatrixSide + input];
        // For c = 1 the input offset is entry 8 (row 1, column 3) and the output offset entry 16
        // (row 3, column 1).
        m.inputOffset[c] = entries[c * kColourMatrixSide + kOffsetIndex];
        m.outputOffset[c] = entries[kOffsetIndex * kColourMatrixSide + c];
    }
    return m;
}

void ColourMatrix_ref(PixelView source, PixelView destination, FilterBounds bounds, const ColourMatrix& m) {
    MapPixels(RegionOf(destination, bounds), [&m](uint32_t pixel) {
        double red = RedOf(pixel) + m.inputOffset[0];
        double green = GreenOf(pixel) + m.inputOffset[1];
        double blue = BlueOf(pixel) + m.inputOffset[2];
        uint32_t channel[3];
        for (int c = 0; c < 3; ++c) {
            // Keep this order of additions: floating-point rounding depends on it, and the vector
            // forms must give the same bits.
            double sum = m.weight[c][1] * green + m.weight[c][0] * red;
            sum = sum + m.weight[c][2] * blue;
            sum = sum + m.outputOffset[c];
            channel[c] = ChannelFromDouble(sum);
        }
        return PixelOf(channel[0], channel[1], channel[2]);
    }, RegionOf(source, bounds));
}

void ApplyColourMatrix(PixelView source, PixelView destination, FilterBounds bounds, const ColourMatrix& matrix) {
    Chosen<kColourMatrixKernels>()(source, destination, bounds, matrix);
}
