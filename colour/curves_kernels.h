// Per-channel curves: the new value of one colour byte (0..255) as a function of
// its old value, and the kernel that rewrites the colour bytes of a picture
// through three 256-entry tables, one per channel.
#pragma once

#include <cstdint>

#include "pixels/channel.h"
#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"
#include "pixels/row_walker.h"

// ch + shift, saturated to 0..255. Any 32-bit shift is accepted without overflow.
uint8_t BrightnessAbsoluteCurve(int ch, int32_t shift);

// Linear brightness with parameter v: v < 0 scales by (v + 255) / 255 towards black,
// v >= 0 by (255 - v) / 255 plus v towards white.
struct LinearBrightness {
    double scale;
    double offset;
};
LinearBrightness LinearBrightnessOf(double v);
// ch * scale + offset truncated toward zero, stored as its low eight bits (two's
// complement for a negative value). Values beyond 0..255 occur only for |v| > 255;
// a value that is not a finite number gives 0.
uint8_t BrightnessLinearCurve(int ch, LinearBrightness k);

// Clamps to 0..255 before truncating. A value that is not a number clamps to 0,
// so that the conversion below is always defined.
inline uint8_t ClampTruncate(double t) {
    if (t > 255) t = 255;
    else if (!(t >= 0)) t = 0;
    return static_cast<uint8_t>(t);
}

// 127 + (ch - 127) * (x + 1), clamped to 0..255, then truncated toward zero. Inline,
// so that filling a table of 256 is one loop rather than 256 calls (a sixth of a
// small picture's time in the 32-bit build); every build compiles without
// contracting a multiply and an add into one.
inline uint8_t ContrastCurve(int ch, double x) { return ClampTruncate(127 + (ch - 127) * (x + 1)); }
// ch * a + b, clamped to 0..255, then truncated toward zero.
inline uint8_t CustomCurve(int ch, double a, double b) { return ClampTruncate(ch * a + b); }

struct ChannelTables {
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
};

// Fills the three tables from one curve per channel; each table holds exactly what
// its curve gives for every channel value.
template <typename Red, typename Green, typename Blue>
ChannelTables TablesOf(Red red, Green green, Blue blue) {
    ChannelTables t;
    for (int ch = 0; ch < 256; ++ch) {
        t.red[ch] = red(ch);
        t.green[ch] = green(ch);
        t.blue[ch] = blue(ch);
    }
    return t;
}

enum class SpareByte { Keep, Zero };

// Byte 2 becomes red[byte 2], byte 1 green[byte 1], byte 0 blue[byte 0]; byte 3 is
// kept or zeroed. Every table must hold 256 entries.
using MapChannelsKernel = void(const PixelView& view, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                               SpareByte spare);
MapChannelsKernel MapChannels, MapChannels_ref;
// Through tables of whole words, each entry already in its byte's place: the
// placed form one word at a time in plain code, the AVX2 form eight at a time by
// gathering.
MapChannelsKernel MapChannels_placed, MapChannels_avx2;
// Sixteen pixels a step, each colour byte looked up in its table by byte permutes
// (AVX-512 VBMI: the 256 entries as four 64-byte vectors).
MapChannelsKernel MapChannels_avx512;
// The placed form is taken from SSE2 up, so that QVX_KERNELS=scalar runs the
// reference; without VBMI, AVX-512 takes the AVX2 form.
inline constexpr KernelVariant<MapChannelsKernel> kMapChannelsKernels[] = {
    QVX_VARIANT(MapChannels_ref, Scalar), QVX_VARIANT(MapChannels_placed, Sse2),
    QVX_VARIANT(MapChannels_avx2, Avx2),
    QVX_VARIANT(MapChannels_avx512, Avx512, DetectedAvx512Vbmi)};

// The tables of whole words those forms look up: red[v] << 16, green[v] << 8,
// blue[v], and the mask of the spare byte kept.
struct PlacedTables {
    uint32_t red[256];
    uint32_t green[256];
    uint32_t blue[256];
    uint32_t spareMask;
    PlacedTables(const uint8_t* r, const uint8_t* g, const uint8_t* b, SpareByte spare);
};

// The plain form: every pixel's colour bytes through the curves themselves,
// byte 3 kept. The handlers go through tables instead, with identical results.
template <typename Red, typename Green, typename Blue>
void ApplyCurves_ref(const PixelView& view, Red red, Green green, Blue blue) {
    MapPixels(
        view,
        [&](uint32_t p) { return (p & 0xFF000000u) | PixelOf(red(RedOf(p)), green(GreenOf(p)), blue(BlueOf(p))); },
        view);
}
