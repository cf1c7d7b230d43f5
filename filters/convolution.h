// PictureConvolutionQVX: a horizontal and a vertical pass of up to 20 taps each.
#pragma once

#include "interface/records.h"

extern ClassDefinition gPictureConvolutionClass;
