// PaletteQVX: a table of 256 colours with a count of those in use, the global
// factories that make filled palettes, and the Picture method of the same name.
#pragma once

#include <cstdint>

#include "interface/records.h"

extern ClassDefinition gPaletteClass;

// Factories: a new PaletteQVX, or null when the host makes no instance.
HostObject NewGrayPaletteQVX();
HostObject NewWebPaletteQVX();
HostObject NewRedPaletteQVX();
HostObject NewGreenPaletteQVX();
HostObject NewBluePaletteQVX();
// The screen's system palette, or the Windows table when it cannot be read.
HostObject NewSystemPaletteQVX();
HostObject NewWindowsPaletteQVX();
HostObject NewPalmPaletteQVX();
// All black, with Count set to count whatever its value.
HostObject NewPaletteQVX(int32_t count);

// Picture method "PaletteQVX": pictures carry no palette of theirs here, so the
// getter gives null and the setter ignores what it is given.
HostObject PicturePaletteQVX(HostPicture picture);
void SetPicturePaletteQVX(HostPicture picture, HostObject palette);
