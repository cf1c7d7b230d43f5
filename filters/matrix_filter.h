// PictureMatrixQVX: a 5 x 5 integer neighbourhood filter over any selection of
// colour channels.
#pragma once

#include "interface/records.h"

extern ClassDefinition gPictureMatrixClass;
