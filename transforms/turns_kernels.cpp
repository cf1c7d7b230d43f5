/*
 * Moves whole 32-bit pixels from one view to another, turned by right angles or mirrored. The
 * plain loops define where each pixel lands, and the vector forms also hand them the edge strips
 * their blocks leave over. The public routines turn away empty pictures, then call the form picked
 * from their kernel table.
 */
#include "transforms/turns_kernels.h"

#include <cstring>


void Rotate90Pixels_ref(const PixelView& source, const PixelView& destination) {
    const int32_t h = source.height;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* in = source.row(y);
        // With three columns and two rows, pixel (2, 0) goes to row 2, column 1.
        for (int32_t x = 0; x < source.width; ++x) destination.row(x)[h - 1 - y] = in[x];
    }
}

void Rotate180Pixels_ref(const PixelView& source, const PixelView& destination) {
    const int32_t w = source.width, h = source.height;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* in = source.row(y);
        // Reversing both the row order and each row gives the half turn.
        uint32_t* out = destination.row(h - 1 - y);
        for (int32_t x = 0; x < w; ++x) out[w - 1 - x] = in[x];
    }
}

void Rotate270Pixels_ref(const PixelView& source, const PixelView& destination) {
    const int32_t w = source.width;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint32_t* in = source.row(y);
        // With width 3, pixel (0, 1) goes to row 2, column 1.
        for (int32_t x = 0; x < w; ++x) destination.row(w - 1 - x)[y] = in[x];
    }
}

void HMirrorPixels_ref(const PixelView& source, const PixelView& destination) {
    const int32_t w = source.width;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = destination.row(y);
        // The views must not overlap: x = 0 already writes the last word, which is read only at
        // the end.
        for (int32_t x = 0; x < w; ++x) out[w - 1 - x] = in[x];
    }
}

void VMirrorPixels_ref(const PixelView& source, const PixelView& destination) {
    const int32_t h = source.height;
    // Only width * 4 bytes are copied, so padding between rows stays untouched.
    for (int32_t i = 0; i < h; ++i)
        std::memcpy(destination.row(i), source.row(h - 1 - i), static_cast<std::size_t>(source.width) * 4);
}

// A picture of no pixels has nothing to turn: the kernels would walk its other
// side's empty rows or columns, and the vector forms reckon their blocks past a
// 32-bit count.
void Rotate90Pixels(const PixelView& source, const PixelView& destination) {
    if (source.hasPixels()) Chosen<kRotate90Kernels>()(source, destination);
}

void Rotate180Pixels(const PixelView& source, const PixelView& destination) {
    if (source.hasPixels()) Chosen<kRotate180Kernels>()(source, destination);
}

void Rotate270Pixels(const PixelView& source, const PixelView& destination) {
    if (source.hasPixels()) Chosen<kRotate270Kernels>()(source, destination);
}

void VMirrorPixels(const PixelView& source, const PixelView& destination) {
    // The table settles the instruction set; the vector forms themselves weigh the picture's size.
    if (source.hasPixels()) Chosen<kVMirrorKernels>()(source, destination);
}

void HMirrorPixels(const PixelView& source, const PixelView& destination) {
    if (source.hasPixels()) Chosen<kHMirrorKernels>()(source, destination);
}
