// Quarter turns, half turn and mirrors as plain pixel routines. Both views are in
// memory order (row 0 = bottom row as seen); the destination has the turned size
// and never overlaps the source. Whole 32-bit words move, spare byte included.
#pragma once

#include "pixels/pixel_view.h"

using PixelRoutine = void (*)(const PixelView& source, const PixelView& destination);

// Each routine dispatches to the fastest form the processor runs; the _ref forms
// are the plain loops, the others move the same words with vectors.

// (x, y) -> (H-1-y, x): a quarter turn counterclockwise as seen.
void Rotate90Pixels(const PixelView& source, const PixelView& destination);
void Rotate90Pixels_ref(const PixelView& source, const PixelView& destination);
void Rotate90Pixels_sse2(const PixelView& source, const PixelView& destination);
void Rotate90Pixels_avx512(const PixelView& source, const PixelView& destination);
// (x, y) -> (W-1-x, H-1-y)
void Rotate180Pixels(const PixelView& source, const PixelView& destination);
void Rotate180Pixels_ref(const PixelView& source, const PixelView& destination);
void Rotate180Pixels_sse2(const PixelView& source, const PixelView& destination);
void Rotate180Pixels_avx512(const PixelView& source, const PixelView& destination);
// (x, y) -> (y, W-1-x): a quarter turn clockwise as seen.
void Rotate270Pixels(const PixelView& source, const PixelView& destination);
void Rotate270Pixels_ref(const PixelView& source, const PixelView& destination);
void Rotate270Pixels_sse2(const PixelView& source, const PixelView& destination);
void Rotate270Pixels_avx512(const PixelView& source, const PixelView& destination);
// The forms the _sse2 and _avx512 turns take for pictures larger than the caches,
// whatever the size (for the tests): whole destination lines stored around the caches.
void Rotate90PixelsStreamed_sse2(const PixelView& source, const PixelView& destination);
void Rotate270PixelsStreamed_sse2(const PixelView& source, const PixelView& destination);
void Rotate90PixelsStreamed_avx512(const PixelView& source, const PixelView& destination);
void Rotate270PixelsStreamed_avx512(const PixelView& source, const PixelView& destination);
// (x, y) -> (W-1-x, y): left and right exchanged.
void HMirrorPixels(const PixelView& source, const PixelView& destination);
void HMirrorPixels_ref(const PixelView& source, const PixelView& destination);
void HMirrorPixels_sse2(const PixelView& source, const PixelView& destination);
void HMirrorPixels_avx512(const PixelView& source, const PixelView& destination);
// The forms HMirrorPixels_sse2 and _avx512 (and so the half turns) take for
// pictures larger than the caches, whatever the size (for the tests).
void HMirrorPixelsStreamed_sse2(const PixelView& source, const PixelView& destination);
void HMirrorPixelsStreamed_avx512(const PixelView& source, const PixelView& destination);
// Row H-1-i of the source becomes row i: top and bottom exchanged. The plain form
// copies each row with memcpy; the others store pictures larger than the caches
// around them, which the 32-bit C library's memcpy does not (measured twice as fast
// in the 32-bit build on a Zen 5; as fast as the 64-bit one's memcpy there).
void VMirrorPixels(const PixelView& source, const PixelView& destination);
void VMirrorPixels_ref(const PixelView& source, const PixelView& destination);
void VMirrorPixels_sse2(const PixelView& source, const PixelView& destination);
void VMirrorPixels_avx512(const PixelView& source, const PixelView& destination);
void VMirrorPixelsStreamed_sse2(const PixelView& source, const PixelView& destination);
void VMirrorPixelsStreamed_avx512(const PixelView& source, const PixelView& destination);
