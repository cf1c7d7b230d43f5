// The working region of a filter run as kernels see it: the rectangle of pixels
// [left, right) x [top, bottom), rows counted from the top. No host type here.
#pragma once

#include <cstdint>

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
