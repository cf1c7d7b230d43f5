// PictureSepiaQVX: grey levels from weighted red, green and blue, tinted by one
// whole-number offset per channel.
#pragma once

#include "interface/records.h"

extern ClassDefinition gPictureSepiaClass;
