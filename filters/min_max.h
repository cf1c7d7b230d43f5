// PictureMinMaxQVX: the class, whose instance data is the search's result
// (min_max_kernels.h), read and written by the host as 24 integer properties.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/min_max_kernels.h"
#include "plugin/records.h"

// The class definition; the host writes its data offset at registration.
extern ClassDefinition gPictureMinMaxClass;

// Together these pin all 24 property offsets: X, Y, value of the maximum, then of
// the minimum, for red at 0, green at 24, blue at 48 and the sum at 72.
static_assert(sizeof(Extreme) == 12 && offsetof(Extreme, y) == 4 && offsetof(Extreme, value) == 8, "Extreme layout");
static_assert(sizeof(QuantityExtremes) == 24 && offsetof(QuantityExtremes, min) == 12, "QuantityExtremes layout");
static_assert(sizeof(MinMaxResult) == 96, "PictureMinMaxQVX instance data is 96 bytes");
static_assert(offsetof(MinMaxResult, green) == 24 && offsetof(MinMaxResult, blue) == 48 &&
              offsetof(MinMaxResult, sum) == 72 && offsetof(MinMaxResult, sum.min.value) == 92,
              "PictureMinMaxQVX property offsets");
