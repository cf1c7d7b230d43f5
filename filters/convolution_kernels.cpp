#include "filters/convolution_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>


void ConvolveRows_ref(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                      uint32_t channels) {
    const int32_t half = count / 2;
    // Each output pixel depends only on the input, so rows may be walked in any order.
    for (int32_t y = 0; y < in.height; ++y) {
        const uint32_t* source = in.row(y);
        uint32_t* target = out.row(y);
        for (int32_t x = half; x <= in.width - 2 * half; ++x)
            target[x] = ConvolvePixel(reinterpret_cast<const uint8_t*>(source + x - half), 4, taps, count, channels,
                                      source[x], target[x]);
    }
}

void ConvolveColumns_ref(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                         uint32_t channels) {
    const int32_t half = count / 2;
    for (int32_t y = half; y <= in.height - 2 * half; ++y) {
        const uint8_t* window = reinterpret_cast<const uint8_t*>(in.row(y - half));
        const uint32_t* centre = in.row(y);
        uint32_t* target = out.row(y);
        for (int32_t x = 0; x < in.width; ++x)
            target[x] = ConvolvePixel(window + 4 * x, in.step, taps, count, channels, centre[x], target[x]);
    }
}

// Why the integer sums are the reference's. With taps[k] = K_k / 2^S, |K_k| <= 32767
// and S <= 62, each product byte x taps[k] is (byte x K_k) / 2^S, an integer below
// 2^23 over a power of two: exact in a double (nor is it subnormal, being zero or at
// least 2^-62). Every partial sum is an integer over 2^S of magnitude at most
// 255 x 20 x 32767 < 2^28, far inside the 53 bits of a double, so no addition
// rounds and the double sum is exactly s / 2^S with s = the integer sum of
// byte x K_k. The reference truncates toward zero and clamps to 0..255: for s >= 0
// that is floor(s / 2^S) = s >> S (arithmetic shift) clamped; for s < 0 it is 0,
// and s >> S is at most -1, which clamps to 0 as well (a sum of -0.0 also gives
// 0). As |s| < 2^28, any S >= 28 shifts s to 0 or -1, so capping the shift at 31
// changes no result and keeps it within a 32-bit shift.
//
// Why 16-bit sums are exact for byteWeights. With P the sum of the positive weights
// and N that of the negative ones, every sum of some of the products byte x K_k
// lies in 255 N .. 255 P, as each product lies in 255 K_k .. 0 or 0 .. 255 K_k.
// With 255 P <= 32767 and 255 N >= -32768 each such sum, whatever the order and
// grouping of its terms, is a signed 16-bit number: a multiply-add of two products
// neither saturates nor wraps, nor does any addition of those. So the 16-bit sum
// is s itself, and as |s| < 2^15, an arithmetic shift of 16 bits by any S >= 15
// gives 0 or -1, as one of 32 bits does.
bool IntegerTapsOf(const double* taps, int32_t count, IntegerTaps& integer) {
    constexpr int32_t kMostShift = 62;
    constexpr double kMostWeight = 32767.0;
    for (int32_t shift = 0; shift <= kMostShift; ++shift) {
        bool whole = true;
        for (int32_t k = 0; k < count; ++k) {
            const double weight = std::ldexp(taps[k], shift);  // exact: a power of two
            // Weights only grow with the shift, so one too large (or NaN) ends the search.
            if (!(std::fabs(weight) <= kMostWeight)) return false;
            whole = whole && weight == std::trunc(weight);
        }
        if (!whole) continue;
        integer.taps = taps;
        integer.count = count;
        integer.shift = std::min(shift, 31);
        for (int32_t k = 0; k < count; ++k) integer.weights[k] = static_cast<int16_t>(std::ldexp(taps[k], shift));
        for (int32_t k = count; k <= kMaxTaps; ++k) integer.weights[k] = 0;
        int32_t positive = 0, negative = 0;
        bool bytes = true;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t weight = integer.weights[k];
            (weight > 0 ? positive : negative) += weight;
            bytes = bytes && weight >= -128 && weight <= 127;
        }
        integer.byteWeights = bytes && 255 * positive <= 32767 && 255 * negative >= -32768;
        return true;
    }
    return false;
}

void ConvolveRowsInteger_ref(const PixelView& in, const PixelView& out, const IntegerTaps& taps, uint32_t channels) {
    ConvolveRows_ref(in, out, taps.taps, taps.count, channels);
}

void ConvolveColumnsInteger_ref(const PixelView& in, const PixelView& out, const IntegerTaps& taps,
                                uint32_t channels) {
    ConvolveColumns_ref(in, out, taps.taps, taps.count, channels);
}

namespace {
// A pass for these taps, chosen once: the integer form where the level has one and
// the taps allow it, the double one otherwise.
template <const auto& Doubles, const auto& Integers>
class TapsPass {
public:
    TapsPass(const double* taps, int32_t count, uint32_t channels)
        : taps_(taps), count_(count), channels_(channels),
          whole_(Chosen<Integers>() != Integers[0].fn && IntegerTapsOf(taps, count, integer_)) {}
    bool whole() const { return whole_; }  // in integers
    void operator()(const PixelView& in, const PixelView& out) const {
        if (whole_)
            Chosen<Integers>()(in, out, integer_, channels_);
        else
            Chosen<Doubles>()(in, out, taps_, count_, channels_);
    }

private:
    const double* taps_;
    int32_t count_;
    uint32_t channels_;
    IntegerTaps integer_;
    bool whole_;
};
using RowsPass = TapsPass<kConvolveRowsKernels, kConvolveRowsIntegerKernels>;
using ColumnsPass = TapsPass<kConvolveColumnsKernels, kConvolveColumnsIntegerKernels>;
}  // namespace

void ConvolveRows(const PixelView& in, const PixelView& out, const double* taps, int32_t count, uint32_t channels) {
    RowsPass(taps, count, channels)(in, out);
}

void ConvolveColumns(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                     uint32_t channels) {
    ColumnsPass(taps, count, channels)(in, out);
}

int32_t SeparableBandRows(int32_t width, int32_t count) {
    constexpr int64_t kBufferBytes = 512 * 1024;
    const int64_t rows = kBufferBytes / (4 * int64_t{std::max(width, 1)}) - (3 * (count / 2) - 1);
    return static_cast<int32_t>(std::clamp<int64_t>(rows, 16, 1 << 20));
}

void ConvolveSeparable(const PixelView& source, const PixelView& between, const PixelView& destination,
                       const double* horizontal, const double* vertical, int32_t count, uint32_t channels,
                       int32_t bandRows) {
    // Nothing to write; a picture of no columns has no row length to divide a band by.
    if (!source.hasPixels()) return;
    const int32_t half = count / 2, width = source.width;
    const int32_t firstRow = half, lastRow = source.height - 2 * half;  // the rows the columns pass writes
    const int32_t band = bandRows > 0 ? bandRows : SeparableBandRows(width, count);
    const int32_t extra = 3 * half - 1;  // buffer rows beyond a band's output rows
    const RowsPass rowsPass(horizontal, count, channels);
    const ColumnsPass columnsPass(vertical, count, channels);
    const auto wholePasses = [&] {
        rowsPass(source, between);
        columnsPass(between, destination);
    };
#if !defined(__i386__)
    // The fused passes, where both passes run in doubles at the AVX-512 level (on
    // the 32-bit build, with eight vector registers, its sums would spill) and no
    // band is asked for.
    if (bandRows == 0 && Chosen<kConvolveColumnsKernels>() == ConvolveColumns_avx512 && !rowsPass.whole() &&
        !columnsPass.whole() &&
        ConvolveSeparable_avx512(source, between, destination, horizontal, vertical, count, channels))
        return;
#endif
    if (lastRow - firstRow + 1 <= band) return wholePasses();
    const intptr_t rowBytes = 4 * static_cast<intptr_t>(width);
    const std::size_t words = static_cast<std::size_t>(band + extra) * static_cast<std::size_t>(width);
    std::unique_ptr<uint32_t[]> memory(new (std::nothrow) uint32_t[words]());
    if (!memory) return wholePasses();
    const PixelView buffer{reinterpret_cast<uint8_t*>(memory.get()), rowBytes, width, band + extra};
    // The rows pass writes columns A .. W - 2A; the others come from `between`.
    const int32_t centreEnd = std::min(width, std::max(half, width - 2 * half + 1));
    const auto copySides = [&](int32_t bufferRow, int32_t pictureRow) {
        const uint32_t* from = between.row(pictureRow);
        uint32_t* to = buffer.row(bufferRow);
        std::copy(from, from + std::min(half, width), to);
        std::copy(from + centreEnd, from + width, to + centreEnd);
    };
    int32_t carried = 0;  // buffer rows that already hold the band's first rows
    for (int32_t y = firstRow; y <= lastRow; y += band) {
        const int32_t rows = std::min(band, lastRow + 1 - y);
        const int32_t top = y - half;             // the picture row of buffer row 0
        const int32_t needed = rows + count - 1;  // buffer rows the columns pass reads
        // The rows pass a few rows (about 16 KB) at a time. In doubles, each call is
        // followed by fetching its share of the destination rows that the columns
        // pass writes next, so that the columns pass does not wait for them: at
        // 4096 x 3072 the 32-bit build took about 6 % less time. The integer passes
        // run near memory speed, and took no less time with them. The lines are
        // walked by row and offset: a division for each (the 32-bit build's rows
        // took one) cost 3 to 5 % of the time at 640 x 480.
        const int32_t group = static_cast<int32_t>(std::max<intptr_t>(1, 16384 / rowBytes));
        const int32_t calls = (needed - carried + group - 1) / group;
        const intptr_t outBytes = rowBytes * rows;
        const intptr_t share = ((outBytes + calls - 1) / calls + 63) & ~intptr_t{63};
        intptr_t fetched = 0, fetchAt = 0;  // bytes fetched, and where the next line is in its row
        int32_t fetchRow = y;
        for (int32_t r = carried; r < needed; r += group) {
            const int32_t n = std::min(group, needed - r);
            rowsPass(source.rows(top + r, n), buffer.rows(r, n));
            if (rowsPass.whole()) continue;
            for (const intptr_t end = std::min(outBytes, fetched + share); fetched < end; fetched += 64) {
                __builtin_prefetch(reinterpret_cast<const char*>(destination.row(fetchRow)) + fetchAt, 1, 3);
                for (fetchAt += 64; fetchAt >= rowBytes; fetchAt -= rowBytes) ++fetchRow;
            }
        }
        for (int32_t r = carried; r < needed; ++r) copySides(r, top + r);
        // The columns pass writes rows A .. h - 2A of views h rows high: these are
        // the band's rows.
        const int32_t viewRows = rows + extra;
        columnsPass(buffer.rows(0, viewRows), destination.rows(top, viewRows));
        carried = count - 1;
        std::memmove(buffer.row(0), buffer.row(rows), static_cast<std::size_t>(carried * rowBytes));
    }
}
