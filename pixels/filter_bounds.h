// The working region of a filter run as kernels see it: the rectangle of pixels
// [left, right) x [top, bottom), rows counted from the top; and the walk over it
// of the filters that work pixel by pixel. No host type here.
#pragma once

#include <cstdint>

#include "pixels/pixel_view.h"

struct FilterBounds {
    int32_t left, top;      // inclusive, never negative
    int32_t right, bottom;  // exclusive, never beyond the picture

    bool empty() const { return left >= right || top >= bottom; }
};

// Clips the region the host program set to a picture of the given size. A bound
// of MaxX (MaxY) counts only when it lies strictly between MinX (MinY) and the
// width (height); otherwise the region runs to the picture's edge. A negative
// MinX or MinY is taken as 0, so no pixel left of or above the picture is visited.
inline FilterBounds ClipFilterBounds(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t width,
                                     int32_t height) {
    FilterBounds bounds;
    bounds.left = minX < 0 ? 0 : minX;
    bounds.top = minY < 0 ? 0 : minY;
    bounds.right = bounds.left < maxX && maxX < width ? maxX : width;
    bounds.bottom = bounds.top < maxY && maxY < height ? maxY : height;
    return bounds;
}

// Whether the bytes of the two views' rows overlap anywhere. Pictures are either
// the same or apart; a kernel whose results depend on reading pixels it has
// already written checks this before it changes the order of its work.
inline bool ViewsShareMemory(const PixelView& a, const PixelView& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
    auto first = [](const PixelView& v) { return v.step < 0 ? v.firstRow + (v.height - 1) * v.step : v.firstRow; };
    auto end = [](const PixelView& v) {
        return (v.step < 0 ? v.firstRow : v.firstRow + (v.height - 1) * v.step) + 4 * static_cast<intptr_t>(v.width);
    };
    return first(a) < end(b) && first(b) < end(a);
}

// Calls op(source pixels, destination pixels) at every column of every row of the
// bounds that starts a whole vector of N pixels; returns the first column left
// over, which the caller hands on with FinishRegionColumns. Inlined into each
// caller, so that a wider caller's op (marked like it) is inlined in turn.
template <int32_t N, typename Op>
[[gnu::always_inline]] inline int32_t ForWholeRegionVectors(const Op& op, PixelView source, PixelView destination,
                                                            FilterBounds bounds) {
    const int32_t whole = bounds.left + (bounds.right > bounds.left ? (bounds.right - bounds.left) / N * N : 0);
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = destination.row(y);
        for (int32_t x = bounds.left; x < whole; x += N) op(in + x, out + x);
    }
    return whole;
}

// The columns from x to the right bound that a fast variant's vector body left:
// handed to its pixel-by-pixel reference, with the same settings.
template <typename Reference, typename Settings>
void FinishRegionColumns(Reference reference, PixelView source, PixelView destination, FilterBounds bounds, int32_t x,
                         const Settings& settings) {
    if (x < bounds.right) {
        bounds.left = x;
        reference(source, destination, bounds, settings);
    }
}

// Writes destination pixel (x, y) = pixel(source pixel (x, y)) over the bounds,
// rows from the top, left to right. Each pixel is read just before its own place
// is written, so source and destination may be the same picture.
template <typename PixelFunction>
void MapRegionPixels(PixelView source, PixelView destination, FilterBounds bounds, PixelFunction pixel) {
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = destination.row(y);
        for (int32_t x = bounds.left; x < bounds.right; ++x) out[x] = pixel(in[x]);
    }
}
