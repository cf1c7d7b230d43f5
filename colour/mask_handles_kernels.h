// Kernels of the embedded mask: the spare byte (byte 3) of every 32-bit pixel
// read as a grey picture, and written from the red byte of another picture.
#pragma once

#include "pixels/pixel_view.h"

// target = bytes v, v, v, 0 with v the source's byte 3 (255 - v with swap). Both
// views have the same size.
void MaskToGrey(const PixelView& source, const PixelView& target, bool swap);

// Byte 3 of target = byte 2 (red) of mask at the same position (255 - red with
// swap); bytes 0 to 2 are kept. Only positions inside both views are visited, so a
// smaller mask leaves the target's other spare bytes as they were.
void SetMaskFromRed(const PixelView& target, const PixelView& mask, bool swap);
