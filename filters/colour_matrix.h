// PictureMatrix3DQVX: an affine colour transform, one pixel at a time.
#pragma once

#include "interface/records.h"

extern ClassDefinition gPictureMatrix3DClass;
