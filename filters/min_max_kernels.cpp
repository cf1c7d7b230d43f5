/*
 * Finds the smallest and, on request, the largest red, green, blue and channel sum of a picture,
 * with their positions. FindExtremes passes the search to a chosen kernel; the reference one runs
 * a scan compiled for the selection. SettleRow instead takes a row's extremes over its leading
 * columns, adds the remaining ones and then looks up positions. Both improve on the record passed
 * in, so it must start from StartingExtremes or earlier rows' results.
 */
#include "filters/min_max_kernels.h"

#include <array>
#include <utility>

#include "pixels/channel.h"

namespace {

constexpr Extreme kNotFound{-1, -1, 0};

// Strict comparisons keep the first of equal pixels in scan order: reds 10, 200, 200 leave the
// maximum at x = 1.
template <bool WithMaxima>
inline void consider(QuantityExtremes& e, int32_t value, int32_t x, int32_t y) {
    if (WithMaxima && value > e.max.value) e.max = {x, y, value};
    if (value < e.min.value) e.min = {x, y, value};
}

template <unsigned Quantities, bool WithMaxima>
void scan(const PixelView& picture, MinMaxResult& result) {
    if (picture.width <= 0) return;
    // Running values live in a local copy: the pixel rows are 32-bit words too,
    // and writes through the caller's record could alias them.
    MinMaxResult r = result;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint32_t* row = picture.row(y);
        for (int32_t x = 0; x < picture.width; ++x) {
            uint32_t word = row[x];
            int32_t blue = static_cast<int32_t>(BlueOf(word));
            int32_t green = static_cast<int32_t>(GreenOf(word));
            int32_t red = static_cast<int32_t>(RedOf(word));
            if (Quantities & kMinMaxRed) consider<WithMaxima>(r.red, red, x, y);
            if (Quantities & kMinMaxGreen) consider<WithMaxima>(r.green, green, x, y);
            if (Quantities & kMinMaxBlue) consider<WithMaxima>(r.blue, blue, x, y);
            if (Quantities & kMinMaxSum) consider<WithMaxima>(r.sum, red + green + blue, x, y);
        }
    }
    result = r;
}

using Scan = void (*)(const PixelView&, MinMaxResult&);

// One scan compiled for each selection, indexed by quantities + 16 * withMaxima,
// so that the pixel loop tests nothing it does not need.
template <std::size_t... I>
constexpr auto scanTable(std::index_sequence<I...>) {
    // Entry 20, for example, is scan<4, true>, since 20 % 16 = 4 and 20 >= 16.
    return std::array<Scan, sizeof...(I)>{{scan<I % 16, (I >= 16)>...}};
}

}  // namespace

// The sum's minimum starts at 3 * 255 = 765. A start value must be beaten, not equalled, so an
// all-black picture keeps maximum 0 at (-1, -1).
MinMaxResult StartingExtremes() {
    QuantityExtremes channel{kNotFound, {-1, -1, 255}};
    return {channel, channel, channel, {kNotFound, {-1, -1, 765}}};
}

void FindExtremes_ref(const PixelView& picture, unsigned quantities, bool withMaxima, MinMaxResult& result) {
    static constexpr auto scans = scanTable(std::make_index_sequence<32>());
    scans[(quantities & kMinMaxAll) + (withMaxima ? 16 : 0)](picture, result);
}

namespace {
// Quantity i of a pixel word: red, green, blue, then their sum.
int32_t QuantityOf(uint32_t word, unsigned i) {
    const int32_t red = static_cast<int32_t>(RedOf(word)), green = static_cast<int32_t>(GreenOf(word)),
                  blue = static_cast<int32_t>(BlueOf(word));
    return i == 0 ? red : i == 1 ? green : i == 2 ? blue : red + green + blue;
}

// Has no width limit: the value must occur in the row, or the loop runs past its end.
int32_t FirstAt(const uint32_t* row, unsigned i, int32_t value) {
    int32_t x = 0;
    while (QuantityOf(row[x], i) != value) ++x;
    return x;
}
}  // namespace

void SettleRow(const uint32_t* row, int32_t whole, int32_t width, int32_t y, RowExtremes e, unsigned quantities,
               bool withMaxima, MinMaxResult& result) {
    for (int32_t x = whole; x < width; ++x)
        for (unsigned i = 0; i < 4; ++i) {
            const int32_t v = QuantityOf(row[x], i);
            if (v > e.max[i]) e.max[i] = v;
            if (v < e.min[i]) e.min[i] = v;
        }
    // Positions are searched only when the row beats the result, from column 0, so the leftmost
    // match wins even if it lies before the tail.
    for (unsigned i = 0; i < 4; ++i) {
        if (!(quantities & (1u << i))) continue;
        QuantityExtremes& q = QuantityAt(result, i);
        if (withMaxima && e.max[i] > q.max.value) q.max = {FirstAt(row, i, e.max[i]), y, e.max[i]};
        if (e.min[i] < q.min.value) q.min = {FirstAt(row, i, e.min[i]), y, e.min[i]};
    }
}

void FindExtremes(const PixelView& picture, unsigned quantities, bool withMaxima, MinMaxResult& result) {
    Chosen<kFindExtremesKernels>()(picture, quantities, withMaxima, result);
}
