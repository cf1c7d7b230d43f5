// PictureMinMaxQVX: the largest and smallest red, green, blue and plain sum
// (red + green + blue) of a picture, each with the column and row (0 at the top
// left) of the first pixel in scan order that reached it.
#pragma once

#include "filters/min_max_kernels.h"
#include "interface/records.h"

// The class definition; the host writes its data offset at registration.
extern ClassDefinition gPictureMinMaxClass;
