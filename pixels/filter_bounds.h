// The working region of a filter run as kernels see it: the rectangle of pixels
// [left, right) x [top, bottom), rows counted from the top, and that rectangle as
// a view of its own, which the row walker (row_walker.h) walks. No host type here.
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

// The bounds as a view of their own: its row 0 is the bounds' top row, its column 0
// their left column. Empty bounds give an empty view at the picture's first pixel.
inline PixelView RegionOf(const PixelView& view, FilterBounds bounds) {
    if (bounds.empty()) return {view.firstRow, view.step, 0, 0};
    return {reinterpret_cast<uint8_t*>(view.row(bounds.top) + bounds.left), view.step, bounds.right - bounds.left,
            bounds.bottom - bounds.top};
}

// The whole of a view as bounds.
inline FilterBounds BoundsOf(const PixelView& view) { return {0, 0, view.width, view.height}; }

// A region filter's plain form as the rest of a walk over (destination, source)
// views: reference(source, destination, all of it, settings), for the columns
// that a vector form's walk leaves over.
template <typename Reference, typename Settings>
auto RegionRest(Reference reference, const Settings& settings) {
    return [reference, &settings](PixelView destination, PixelView source) {
        reference(source, destination, BoundsOf(destination), settings);
    };
}
