// PictureMinMaxQVX: the largest and smallest red, green, blue and plain sum
// (red + green + blue) of a picture, each with the column and row (0 at the top
// left) of the first pixel in scan order that reached it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/pixel_view.h"
#include "plugin/records.h"

// The class definition; the host writes its data offset at registration.
extern ClassDefinition gPictureMinMaxClass;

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

// Which quantities a search covers.
enum MinMaxQuantity : unsigned { kMinMaxRed = 1, kMinMaxGreen = 2, kMinMaxBlue = 4, kMinMaxSum = 8, kMinMaxAll = 15 };

// Maxima 0 and minima 255 (765 for the sum), all positions -1.
MinMaxResult StartingExtremes();

// One pass over the picture, rows from the top, pixels from the left. An extreme
// moves only on a strictly better value, so it keeps the first pixel in scan
// order that reached it. Byte 3 of a pixel is never read. Searches the given
// quantities for their minima, and for their maxima too when withMaxima.
void FindExtremes(const PixelView& picture, unsigned quantities, bool withMaxima, MinMaxResult& result);
