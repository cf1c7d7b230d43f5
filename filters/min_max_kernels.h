// The extremes search of PictureMinMaxQVX as a kernel: its result record (also
// the class's instance data) and the scan over a picture's rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

// One extreme: its position, -1, -1 until a pixel beats the starting value.
struct Extreme {
    int32_t x;
    int32_t y;
    int32_t value;
};

struct QuantityExtremes {
    Extreme max;
    Extreme min;
};

// Also the instance data: 24 integers that the host reads and writes directly.
struct MinMaxResult {
    QuantityExtremes red;
    QuantityExtremes green;
    QuantityExtremes blue;
    QuantityExtremes sum;
};

// Together these pin all 24 property offsets: X, Y, value of the maximum, then of
// the minimum, for red at 0, green at 24, blue at 48 and the sum at 72.
static_assert(sizeof(Extreme) == 12 && offsetof(Extreme, y) == 4 && offsetof(Extreme, value) == 8, "Extreme layout");
static_assert(sizeof(QuantityExtremes) == 24 && offsetof(QuantityExtremes, min) == 12, "QuantityExtremes layout");
static_assert(sizeof(MinMaxResult) == 96, "PictureMinMaxQVX instance data is 96 bytes");
static_assert(offsetof(MinMaxResult, green) == 24 && offsetof(MinMaxResult, blue) == 48 &&
                  offsetof(MinMaxResult, sum) == 72 && offsetof(MinMaxResult, sum.min.value) == 92,
              "PictureMinMaxQVX property offsets");

// Quantity i of a result: red, green, blue, then the sum (bit i of MinMaxQuantity).
template <typename Result>  // MinMaxResult, const or not
auto& QuantityAt(Result& result, unsigned i) {
    return i == 0 ? result.red : i == 1 ? result.green : i == 2 ? result.blue : result.sum;
}

// Which quantities a search covers.
enum MinMaxQuantity : unsigned { kMinMaxRed = 1, kMinMaxGreen = 2, kMinMaxBlue = 4, kMinMaxSum = 8, kMinMaxAll = 15 };

// Maxima 0 and minima 255 (765 for the sum), all positions -1.
MinMaxResult StartingExtremes();

// One pass over the picture, rows from the top, pixels from the left. An extreme
// moves only on a strictly better value, so it keeps the first pixel in scan
// order that reached it. Byte 3 of a pixel is never read. Searches the given
// quantities for their minima, and for their maxima too when withMaxima.
using FindExtremesKernel = void(const PixelView& picture, unsigned quantities, bool withMaxima, MinMaxResult& result);
FindExtremesKernel FindExtremes, FindExtremes_ref;
// The vector forms find each row's extremes with wide compares first and look for
// a position only in a row whose extreme beats the running one: its first pixel
// with that value is where the plain scan ends up after the row.
FindExtremesKernel FindExtremes_sse2, FindExtremes_avx2;
inline constexpr KernelVariant<FindExtremesKernel> kFindExtremesKernels[] = {
    QVX_VARIANT(FindExtremes_ref, Scalar), QVX_VARIANT(FindExtremes_sse2, Sse2), QVX_VARIANT(FindExtremes_avx2, Avx2)};

// Their common part, once per row: the extremes of each quantity over the row's
// first `whole` pixels (red, green, blue, sum) come in, the rest of the row is
// added to them, and the running result moves where a row extreme beats it.
struct RowExtremes {
    int32_t max[4];
    int32_t min[4];
};
void SettleRow(const uint32_t* row, int32_t whole, int32_t width, int32_t y, RowExtremes e, unsigned quantities,
               bool withMaxima, MinMaxResult& result);
