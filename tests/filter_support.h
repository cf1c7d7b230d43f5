// What the filter suites share: small pictures in plain memory for tests that
// call kernels directly, and fault injection counted from now.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "pixels/pixel_view.h"

// Rows from the top, each `width` words.
struct PlainPixels {
    int32_t width, height;
    std::vector<uint32_t> words;
    PlainPixels(int32_t w, int32_t h, uint32_t fill = 0)
        : width(w), height(h), words(static_cast<std::size_t>(w) * h, fill) {}
    PixelView view() { return PixelView{reinterpret_cast<uint8_t*>(words.data()), 4 * width, width, height}; }
    uint32_t& at(int32_t x, int32_t y) { return words[static_cast<std::size_t>(y) * width + x]; }
};

inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// Makes the nth call from now of a host entry point fail, whichever fault counter
// `field` is (they count calls since the last reset).
inline void FailFromNow(int& field, const char* entryPoint, int nth = 1) {
    field = subhost::callCount(entryPoint) + nth;
}
