/*
 * Computes the brightness curves and applies three 256-entry byte tables to every pixel of a view.
 * MapChannels is the entry point and hands its arguments to whichever kernel is chosen from
 * kMapChannelsKernels. The two kernels here differ in the work per pixel: the reference assembles
 * a word from three looked-up bytes, while the placed form ORs words whose bytes were shifted
 * beforehand.
 */
#include "colour/curves_kernels.h"

#include <cmath>

#include "pixels/channel.h"
#include "pixels/row_walker.h"

uint8_t BrightnessAbsoluteCurve(int ch, int32_t shift) {
    int64_t s = static_cast<int64_t>(ch) + shift;  // 64 bits: a shift near the 32-bit limits must not overflow
    if (s > 255) return 255;
    if (s < 0) return 0;
    return static_cast<uint8_t>(s);
}

// Both branches keep one end of the range fixed: black for a negative v, white otherwise. With v =
// 51 the scale is 0.8 and the offset 51, so 0 becomes 51 and 255 stays 255.
LinearBrightness LinearBrightnessOf(double v) {
    if (v < 0) return {(v + 255) / 255, 0};
    return {(255 - v) / 255, v};
}

uint8_t BrightnessLinearCurve(int ch, LinearBrightness k) {
    double t = ch * k.scale + k.offset;
    // Must come before the fmod, which gives NaN for an infinity, and converting a NaN to an
    // integer is undefined.
    if (!std::isfinite(t)) return 0;
    // The low eight bits of the truncated value, for any magnitude: fmod of a whole
    // number by 256 is exact, and a negative remainder is that value's two's complement byte.
    double r = std::fmod(std::trunc(t), 256.0);
    // A t of 300 leaves 44; a t of -10 leaves -10, which becomes 246 here.
    if (r < 0) r += 256.0;
    return static_cast<uint8_t>(r);
}

namespace {
// Spare is a template parameter, so the keep-or-zero choice is settled at compile time and not
// tested for each pixel.
template <SpareByte Spare>
void MapRows(const PixelView& view, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    MapPixels(
        view,
        [red, green, blue](uint32_t p) {
            uint32_t spare = Spare == SpareByte::Keep ? (p & 0xFF000000u) : 0;
            return spare | PixelOf(red[RedOf(p)], green[GreenOf(p)], blue[BlueOf(p)]);
        },
        view);
}
}  // namespace

void MapChannels_ref(const PixelView& view, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                     SpareByte spare) {
    if (spare == SpareByte::Keep)
        MapRows<SpareByte::Keep>(view, red, green, blue);
    else
        MapRows<SpareByte::Zero>(view, red, green, blue);
}

PlacedTables::PlacedTables(const uint8_t* r, const uint8_t* g, const uint8_t* b, SpareByte spare)
    : spareMask(spare == SpareByte::Keep ? 0xFF000000u : 0) {
    for (int v = 0; v < 256; ++v) {
        // Each table fills only its own byte of the word, so one entry from each can be ORed
        // together without disturbing the others.
        red[v] = PixelOf(r[v], 0, 0);
        green[v] = PixelOf(0, g[v], 0);
        blue[v] = PixelOf(0, 0, b[v]);
    }
}

void MapChannels_placed(const PixelView& view, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                        SpareByte spare) {
    // Built anew on each call, at a cost of 768 entries whatever the size of the view.
    const PlacedTables t(red, green, blue, spare);
    MapPixels(
        view,
        [&t](uint32_t p) {
            return (p & t.spareMask) | t.red[RedOf(p)] | t.green[GreenOf(p)] | t.blue[BlueOf(p)];
        },
        view);
}

void MapChannels(const PixelView& view, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                 SpareByte spare) {
    Chosen<kMapChannelsKernels>()(view, red, green, blue, spare);
}
