// PictureLut3DQVX: maps the working region through a 17 x 17 x 17 colour table.
#pragma once

#include "interface/records.h"

extern ClassDefinition gPictureLut3DClass;
