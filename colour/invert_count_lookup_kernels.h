// Kernels for inversion, colour counting and channel recombination. Channel
// lookup through byte tables is MapChannels (curves_kernels.h).
#pragma once

#include <cstdint>

#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

// A rectangle of a view, already inside it: columns x0..x1-1, rows y0..y1-1.
struct PixelRect {
    int32_t x0, y0, x1, y1;
};
// Clips the rectangle (left, top, width, height) to a width × height view. A
// negative left or top is clipped at 0; sums are taken in 64 bits, so no argument
// overflows. An empty result has x0 >= x1 or y0 >= y1.
PixelRect ClipRect(int32_t left, int32_t top, int32_t width, int32_t height, int32_t viewWidth,
                   int32_t viewHeight);

// Complements all 32 bits of every pixel in the rectangle, byte 3 included.
using InvertRectKernel = void(const PixelView& view, PixelRect rect);
InvertRectKernel InvertRect, InvertRect_ref, InvertRect_sse2, InvertRect_avx2, InvertRect_avx512;
inline constexpr KernelVariant<InvertRectKernel> kInvertRectKernels[] = {
    QVX_VARIANT(InvertRect_ref, Scalar), QVX_VARIANT(InvertRect_sse2, Sse2), QVX_VARIANT(InvertRect_avx2, Avx2),
    QVX_VARIANT(InvertRect_avx512, Avx512)};

// Pixels whose low 24 bits equal color, compared as a whole 32-bit value (a color
// with a non-zero top byte matches nothing).
using CountColorKernel = int32_t(const PixelView& view, uint32_t color);
CountColorKernel CountColor, CountColor_ref, CountColor_sse2, CountColor_avx2;
inline constexpr KernelVariant<CountColorKernel> kCountColorKernels[] = {
    QVX_VARIANT(CountColor_ref, Scalar), QVX_VARIANT(CountColor_sse2, Sse2), QVX_VARIANT(CountColor_avx2, Avx2)};

// Adds 1 per pixel to red[byte 2], green[byte 1] and blue[byte 0]; returns the
// number of pixels visited. Counters wrap modulo 2^32.
using CountChannelsKernel = uint32_t(const PixelView& view, uint32_t red[256], uint32_t green[256],
                                     uint32_t blue[256]);
CountChannelsKernel CountChannels, CountChannels_ref;
// Counts green and blue together, by the low 16 bits of each word, and splits the
// pairs up at the end: two counts a pixel instead of three, each pixel in turn
// into one of two sets, so that a run of equal pixels does not wait on its own
// last count. Falls back to the plain form when the memory for the pairs is not
// there. No vector instruction helps a histogram, so this form serves every level
// above the plain one, but only for pictures of kChannelPairPixels or more: below
// that, clearing and adding up the 512 KB of pair counters costs more than the
// third count it saves (measured on noise: the plain form is faster up to about
// four megapixels).
constexpr int64_t kChannelPairPixels = int64_t{1} << 22;
CountChannelsKernel CountChannels_pairs;

// One set of 16-bit counters (1.5 KB), added to the caller's every 65535 pixels,
// before one could wrap. On AMD's processors of the Zen kind a count that follows
// one of the same value does not wait for it, so sets of counters only cost, and
// the small tables are what helps: this is their form at every level above the
// plain one (measured 12 % faster than the plain form on a Zen 5, at both sizes).
constexpr int32_t kNarrowCountPixels = 65535;
CountChannelsKernel CountChannels_narrow;
// Both from SSE2 up, so that QVX_KERNELS=scalar runs the reference; the narrow
// form where the processor is AMD's.
inline constexpr KernelVariant<CountChannelsKernel> kCountChannelsKernels[] = {
    QVX_VARIANT(CountChannels_ref, Scalar), QVX_VARIANT(CountChannels_pairs, Sse2),
    QVX_VARIANT(CountChannels_narrow, Sse2, nullptr, DetectedAmdProcessor)};
// The row CountChannels runs for a picture of `pixels` pixels when the table's
// choice is `chosen`: that row, but the reference in place of the paired form
// below kChannelPairPixels.
const KernelVariant<CountChannelsKernel>& CountChannelsVariantFor(
    int64_t pixels, const KernelVariant<CountChannelsKernel>& chosen = ChosenVariant<kCountChannelsKernels>());

// Inputs red, green, blue: target byte 2 = red's byte 2, byte 1 = green's byte 1,
// byte 0 = blue's byte 0, byte 3 = 0. All views have the target's size; the target
// may be one of the inputs, since each position is read in full before it is written.
ThreeInputKernel CombineChannels, CombineChannels_ref, CombineChannels_sse2, CombineChannels_avx2;
inline constexpr KernelVariant<ThreeInputKernel> kCombineChannelsKernels[] = {
    QVX_VARIANT(CombineChannels_ref, Scalar), QVX_VARIANT(CombineChannels_sse2, Sse2),
    QVX_VARIANT(CombineChannels_avx2, Avx2)};
