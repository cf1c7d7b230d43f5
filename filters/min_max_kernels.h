// The search behind PictureMinMaxQVX: the largest and smallest red, green, blue
// and plain sum (red + green + blue) of a picture, each with the column and row (0
// at the top left) of the first pixel in scan order that reached it.
#pragma once

#include <cstdint>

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

// Which quantities a search covers.
enum MinMaxQuantity : unsigned { kMinMaxRed = 1, kMinMaxGreen = 2, kMinMaxBlue = 4, kMinMaxSum = 8, kMinMaxAll = 15 };

// Maxima 0 and minima 255 (765 for the sum), all positions -1.
MinMaxResult StartingExtremes();

// One pass over the picture, rows from the top, pixels from the left. An extreme
// moves only on a strictly better value, so it keeps the first pixel in scan
// order that reached it. Byte 3 of a pixel is never read. Searches the given
// quantities for their minima, and for their maxima too when withMaxima.
void FindExtremes(const PixelView& picture, unsigned quantities, bool withMaxima, MinMaxResult& result);
