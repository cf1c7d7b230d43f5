// Kernels see pictures only as plain views: an address, a row step and a size.
// Row y begins at firstRow + y * step; pixel x is the 32-bit word at byte 4 * x.
#pragma once

#include <cstdint>

struct PixelView {
    uint8_t* firstRow;
    intptr_t step;  // bytes from one visited row to the next, negative when walking down memory
    int32_t width;
    int32_t height;

    uint32_t* row(int32_t y) const { return reinterpret_cast<uint32_t*>(firstRow + y * step); }
    // A view of no rows or no columns may still have a side near 2^31: kernels
    // return at once rather than walk it or reckon from it.
    bool hasPixels() const { return width > 0 && height > 0; }
    // The same rows from column x on: where a fast path hands the last columns of
    // every row to its plain routine.
    PixelView columnsFrom(int32_t x) const {
        return {firstRow + 4 * static_cast<intptr_t>(x), step, width - x, height};
    }
    // Rows y .. y + count - 1 as a view of their own.
    PixelView rows(int32_t y, int32_t count) const { return {firstRow + y * step, step, width, count}; }
};
