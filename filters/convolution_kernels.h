// The two one-dimensional passes of a separable convolution.
#pragma once

#include <cstdint>

#include "pixels/channel.h"
#include "pixels/kernel_table.h"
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
using ConvolvePass = void(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                          uint32_t channels);

// Horizontal pass: centre columns A .. W - 2A of every row (none when A > W - 2A);
// the window of column x starts at column x - A. Columns outside that range are
// not written.
ConvolvePass ConvolveRows_ref;

// Vertical pass: every column of the centre rows A .. H - 2A (none when A > H - 2A);
// the window of row y starts at row y - A, taps[0] weighting the topmost. Rows
// outside that range are not written.
ConvolvePass ConvolveColumns_ref;

// What handlers call: the best variants for this processor, the integer ones
// where the taps allow.
ConvolvePass ConvolveRows, ConvolveColumns;

// Several output pixels at once, one double lane per pixel and channel: each lane
// starts at 0.0 and adds sample times tap for k = 0 .. count - 1 in order, as the
// reference does, so the results are the same bits.
ConvolvePass ConvolveRows_sse2, ConvolveColumns_sse2, ConvolveRows_avx2, ConvolveColumns_avx2;
// AVX-512 widens each sample to doubles once, starts each sum from its first
// product and, where the taps keep every sum below 2^30 in magnitude, truncates by
// an add rounded toward zero: the same channel bytes (see convolution_kernels_x86.cpp).
ConvolvePass ConvolveRows_avx512, ConvolveColumns_avx512;
inline constexpr KernelVariant<ConvolvePass> kConvolveRowsKernels[] = {
    QVX_VARIANT(ConvolveRows_ref, Scalar), QVX_VARIANT(ConvolveRows_sse2, Sse2), QVX_VARIANT(ConvolveRows_avx2, Avx2),
    QVX_VARIANT(ConvolveRows_avx512, Avx512)};
inline constexpr KernelVariant<ConvolvePass> kConvolveColumnsKernels[] = {
    QVX_VARIANT(ConvolveColumns_ref, Scalar), QVX_VARIANT(ConvolveColumns_sse2, Sse2),
    QVX_VARIANT(ConvolveColumns_avx2, Avx2), QVX_VARIANT(ConvolveColumns_avx512, Avx512)};

// Taps that are whole numbers over one power of two: taps[k] == weights[k] / 2^S
// exactly, with |weights[k]| <= 32767 and S in 0..62. Then every channel sum of
// the passes is an exact integer over 2^S (see IntegerTapsOf), and integer
// arithmetic gives the reference's bytes: clamp(sum of byte x weight >> shift).
struct IntegerTaps {
    const double* taps;  // the taps as given, for pixels past the last whole vector
    int32_t count;
    int32_t shift;                  // S, capped at 31: no sum reaches 2^28
    int16_t weights[kMaxTaps + 1];  // and 0 after the last, so that taps pair up
    // Every weight within -128..127, and 255 x the sum of the positive weights at
    // most 32767, 255 x that of the negative ones at least -32768: then every sum
    // and partial sum fits 16 bits, and multiply-adds of the bytes with byte
    // weights give exact sums (see IntegerTapsOf).
    bool byteWeights;
};

// Fills `integer` with the smallest S that makes every tap a whole weight within
// +-32767, or returns false when there is none (a tap finer than 2^-62, too
// large, infinite or NaN): those taps take the double variants.
bool IntegerTapsOf(const double* taps, int32_t count, IntegerTaps& integer);

// The passes with 32-bit integer sums, for taps that IntegerTapsOf accepts: the
// same bytes as the references, written to the same pixels. Their tables'
// references are the double ones, given the taps as they came: the scalar level
// has no integer form. AVX-512 sums in 16 bits where the taps have byteWeights.
using IntegerPass = void(const PixelView& in, const PixelView& out, const IntegerTaps& taps, uint32_t channels);
IntegerPass ConvolveRowsInteger_ref, ConvolveColumnsInteger_ref;
IntegerPass ConvolveRowsInteger_sse2, ConvolveColumnsInteger_sse2;
IntegerPass ConvolveRowsInteger_avx2, ConvolveColumnsInteger_avx2;
IntegerPass ConvolveRowsInteger_avx512, ConvolveColumnsInteger_avx512;
inline constexpr KernelVariant<IntegerPass> kConvolveRowsIntegerKernels[] = {
    QVX_VARIANT(ConvolveRowsInteger_ref, Scalar), QVX_VARIANT(ConvolveRowsInteger_sse2, Sse2),
    QVX_VARIANT(ConvolveRowsInteger_avx2, Avx2), QVX_VARIANT(ConvolveRowsInteger_avx512, Avx512)};
inline constexpr KernelVariant<IntegerPass> kConvolveColumnsIntegerKernels[] = {
    QVX_VARIANT(ConvolveColumnsInteger_ref, Scalar), QVX_VARIANT(ConvolveColumnsInteger_sse2, Sse2),
    QVX_VARIANT(ConvolveColumnsInteger_avx2, Avx2), QVX_VARIANT(ConvolveColumnsInteger_avx512, Avx512)};

// One output pixel of either pass, as the reference computes it: from the window
// that starts at `window` and steps `stride` bytes per tap, the input pixel at the
// centre and the previous value of the written pixel. Red is byte 2, green byte 1,
// blue byte 0 of every pixel.
inline uint32_t ConvolvePixel(const uint8_t* window, intptr_t stride, const double* taps, int32_t count,
                              uint32_t channels, uint32_t centre, uint32_t previous) {
    static const uint32_t kSelect[3] = {kConvolveBlue, kConvolveGreen, kConvolveRed};
    uint32_t result = previous & 0xFF000000u;
    for (int32_t byte = 0; byte < 3; ++byte) {
        uint32_t value;
        if (channels & kSelect[byte]) {
            const uint8_t* sample = window + byte;
            double sum = 0.0;
            for (int32_t k = 0; k < count; ++k, sample += stride) sum += static_cast<double>(*sample) * taps[k];
            value = ChannelFromDouble(sum);
        } else {
            value = (centre >> (8 * byte)) & 255;
        }
        result |= value << (8 * byte);
    }
    return result;
}

// Both passes, as the handler runs them: the destination gets exactly what
// ConvolveRows(source, between) then ConvolveColumns(between, destination) give it.
// The rows are done in bands whose intermediate rows stay in the cache: the rows
// pass fills a buffer of `bandRows` + 3A - 1 rows (A the half width), whose side
// columns are copied from `between`'s initial content, and the columns pass reads
// that buffer; `between` is then only read. The last count - 1 rows of a band's
// buffer move to the top for the next, so each source row is read once, before
// any row above it is written: the source may be the destination. A band that
// would hold every row, or no memory for the buffer: the two whole passes through
// `between`. bandRows 0 takes SeparableBandRows, or on x86-64 with general taps
// ConvolveSeparable_avx512 where it applies.
void ConvolveSeparable(const PixelView& source, const PixelView& between, const PixelView& destination,
                       const double* horizontal, const double* vertical, int32_t count, uint32_t channels,
                       int32_t bandRows = 0);

// Both passes fused, as ConvolveSeparable's result (AVX-512): strips of columns,
// each walked down the picture (in bands of rows across the strips), in which each
// row's rows-pass values go into the strip's ring of widened rows as doubles,
// never as bytes.
// Returns false, having written nothing, where the source or `between` shares
// pixels with the destination, the rows pass writes fewer than 8 columns, the
// columns pass no row, or there is no memory.
bool ConvolveSeparable_avx512(const PixelView& source, const PixelView& between, const PixelView& destination,
                              const double* horizontal, const double* vertical, int32_t count, uint32_t channels);

// Output rows a band: about half a megabyte of buffer, and no fewer than 16 rows.
int32_t SeparableBandRows(int32_t width, int32_t count);
