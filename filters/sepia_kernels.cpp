/*
 * Works out one fixed-point sepia weight per factor, applies weights and offsets pixel by pixel in
 * plain 64-bit arithmetic, and routes handler calls to the table's chosen variant.
 */
#include "filters/sepia_kernels.h"

#include <cmath>

#include "pixels/channel.h"
#include "pixels/row_walker.h"

int32_t SepiaWeight(double factor) {
    double scaled = std::trunc(factor * 1024.0);
    // Only NaN differs from itself, and converting it to an integer would be undefined.
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

void SepiaTone_ref(PixelView source, PixelView destination, FilterBounds bounds, const SepiaTone& tone) {
    MapPixels(RegionOf(destination, bounds), [&tone](uint32_t pixel) {
        // Widened before multiplying: 255 x INT32_MAX overflows 32 bits.
        int64_t sum = int64_t{GreenOf(pixel)} * tone.weightGreen + int64_t{RedOf(pixel)} * tone.weightRed +
                      int64_t{BlueOf(pixel)} * tone.weightBlue;
        int64_t grey = sum / 1024;  // toward zero
        return PixelOf(ClampChannel(grey + tone.offsetRed), ClampChannel(grey + tone.offsetGreen),
                       ClampChannel(grey + tone.offsetBlue));
    }, RegionOf(source, bounds));
}

void ApplySepiaTone(PixelView source, PixelView destination, FilterBounds bounds, const SepiaTone& tone) {
    // Every variant takes the same arguments, so callers needn't know which ran.
    Chosen<kSepiaKernels>()(source, destination, bounds, tone);
}
