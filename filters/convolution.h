// The two one-dimensional passes of a separable convolution.
#pragma once

#include <cstdint>

#include "pixels/pixel_view.h"

constexpr int32_t kMaxTaps = 20;

// Channel selection bits: 1 red, 2 green, 4 blue; other bits are ignored.
constexpr uint32_t kConvolveRed = 1, kConvolveGreen = 2, kConvolveBlue = 4;

// Both passes take views of the same size, `count` taps (2..kMaxTaps) and the half
// width A = count / 2. A selected channel becomes the sum over k = 0 .. count - 1 of
// sample k of the window times taps[k], added in that order into a double that
// starts at 0, truncated toward zero and clamped to 0..255; a channel that is not
// selected takes the input's value at the centre. Bytes 0 to 2 of each written
// pixel are set; its spare byte is left as it was. `in` and `out` must not share
// pixels.

// Horizontal pass: centre columns A .. W - 2A of every row (none when A > W - 2A);
// the window of column x starts at column x - A. Columns outside that range are
// not written.
void ConvolveRows(const PixelView& in, const PixelView& out, const double* taps, int32_t count, uint32_t channels);

// Vertical pass: every column of the centre rows A .. H - 2A (none when A > H - 2A);
// the window of row y starts at row y - A, taps[0] weighting the topmost. Rows
// outside that range are not written.
void ConvolveColumns(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                     uint32_t channels);
