// The pixel data of the byte-string picture format: 24-bit pixels, red, green,
// blue, rows from the top down with no padding, to and from 32-bit pixel words.
#pragma once

#include <cstdint>

#include "pixels/pixel_view.h"

// Rows from the top of the view, three bytes per pixel (byte 2, 1, 0 of the word).
// The 32-bit words are read as little-endian values. A view of width 0 returns at
// once, however many (empty) rows a hostile header gave it.
void PackRGB(const PixelView& picture, uint8_t* out);
void PackRGB_ref(const PixelView& picture, uint8_t* out);
// Eight pixels a step as six whole words; the baseline form, since SSE2 has no
// byte shuffle.
void PackRGB_words(const PixelView& picture, uint8_t* out);
// Eight pixels a step through a byte shuffle per 128-bit lane.
void PackRGB_avx2(const PixelView& picture, uint8_t* out);
// The inverse: whole pixels with the spare byte 0.
void UnpackRGB(const uint8_t* in, const PixelView& picture);
void UnpackRGB_ref(const uint8_t* in, const PixelView& picture);
void UnpackRGB_words(const uint8_t* in, const PixelView& picture);
void UnpackRGB_avx2(const uint8_t* in, const PixelView& picture);
