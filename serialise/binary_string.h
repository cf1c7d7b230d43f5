// The byte-string picture format: a 40-byte big-endian header ("PPIC", total
// length, width, height, 32, data offset, 16 zero bytes) followed by 24-bit
// pixels, red, green, blue, rows from the top down with no padding.
#pragma once

#include <cstdint>

#include "plugin/records.h"
#include "serialise/binary_string_kernels.h"

// ---- Global methods ------------------------------------------------------------

// "PicturetoBinaryStringQVX(p as picture) as string": a new string with encoding
// 0xFFFF, or null when the picture cannot be locked, is not 32 bits per pixel, is
// too large for a string, or the host makes no string.
HostString PicturetoBinaryStringQVX(HostPicture picture);
// "BinaryStringtoPictureQVX(data as String) as Picture": a new 32-bit picture
// (spare byte 0), or null for a string that is not a well-formed picture string
// (see ReadBinaryStringHeader). A new picture whose pixels cannot be reached as
// the header's 32-bit size comes back blank.
HostPicture BinaryStringtoPictureQVX(HostString data);

// ---- Kernels -------------------------------------------------------------------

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
