// Picture methods for inversion, colour counting, channel lookup tables and
// channel recombination, working on the picture they are called on (the target).
#pragma once

#include <cstdint>

#include "interface/records.h"

// Complements all 32 bits of the pixels in a rectangle whose row 0 is the bottom
// row of the picture, clipped to the picture; false when the target cannot be locked.
bool InvertQVX(HostPicture target, int32_t left, int32_t top, int32_t width, int32_t height);
// Pixels showing col, or -1 when the target cannot be locked.
int32_t CountColorQVX(HostPicture target, HostColor col);
// Replaces the three variables with new histogram blocks (256 signed 32-bit
// counters each) and sets count to the pixels counted, or -1.
void CountColorsQVX(HostPicture target, HostObject* red, HostObject* blue, HostObject* green, int32_t* count);
// Maps each colour byte through a 256-byte table, byte 3 zeroed; count is the
// pixels mapped, or -1 with nothing changed.
void TransformColorsQVX(HostPicture target, HostMemoryBlock red, HostMemoryBlock blue, HostMemoryBlock green,
                        int32_t* count);
// The target from the red byte of red, the green byte of green and the blue byte
// of blue, byte 3 zeroed; false with nothing changed unless all four match in size.
bool CombinePicturesQVX(HostPicture target, HostPicture red, HostPicture blue, HostPicture green);
