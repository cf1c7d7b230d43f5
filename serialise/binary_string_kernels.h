// The byte-string picture format: a 40-byte big-endian header ("PPIC", total
// length, width, height, 32, data offset, 16 zero bytes) followed by 24-bit
// pixels, red, green, blue, rows from the top down with no padding.
#pragma once

#include <cstdint>

#include "pixels/pixel_view.h"

constexpr int32_t kBinaryStringHeaderBytes = 40;
constexpr uint32_t kBinaryStringEncoding = 0xFFFF;

// 40 + width * height * 3, or -1 when a dimension is negative or the total does
// not fit a string's signed 32-bit length.
int64_t BinaryStringLength(int32_t width, int32_t height);

// Writes the 40 header bytes for a picture of that size (data offset 40).
void WriteBinaryStringHeader(uint8_t* out, int32_t width, int32_t height);

struct BinaryStringHeader {
    int32_t width;
    int32_t height;
    int32_t dataOffset;
};

// Accepts a string only when its pixel data lies wholly inside it: at least the
// 40 header bytes, magic "PPIC", a total length field equal to the real length,
// width and height below 2^31, a data offset of at least 40, and
// dataOffset + width * height * 3 <= length (in 64 bits). Anything else is
// rejected before a byte past the header is read.
bool ReadBinaryStringHeader(const uint8_t* bytes, int32_t length, BinaryStringHeader& header);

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

// The whole string of a picture: header, then PackRGB; out holds
// BinaryStringLength(width, height) bytes.
void WriteBinaryString(const PixelView& picture, uint8_t* out);
