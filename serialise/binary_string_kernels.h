// The byte-string picture format: a 40-byte big-endian header ("PPIC", total
// length, width, height, 32, data offset, 16 zero bytes) followed by 24-bit
// pixels, red, green, blue, rows from the top down with no padding.
#pragma once

#include <cstdint>

#include "pixels/kernel_table.h"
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
using PackRGBKernel = void(const PixelView& picture, uint8_t* out);
PackRGBKernel PackRGB, PackRGB_ref;
// Eight pixels a step as six whole words, in plain code: the form from SSE2 up
// (which has no byte shuffle), so that QVX_KERNELS=scalar runs the reference.
PackRGBKernel PackRGB_words;
// Eight pixels a step through a byte shuffle per 128-bit lane.
PackRGBKernel PackRGB_avx2;
inline constexpr KernelVariant<PackRGBKernel> kPackRGBKernels[] = {
    QVX_VARIANT(PackRGB_ref, Scalar), QVX_VARIANT(PackRGB_words, Sse2), QVX_VARIANT(PackRGB_avx2, Avx2)};
// The inverse: whole pixels with the spare byte 0.
using UnpackRGBKernel = void(const uint8_t* in, const PixelView& picture);
UnpackRGBKernel UnpackRGB, UnpackRGB_ref, UnpackRGB_words, UnpackRGB_avx2;
inline constexpr KernelVariant<UnpackRGBKernel> kUnpackRGBKernels[] = {
    QVX_VARIANT(UnpackRGB_ref, Scalar), QVX_VARIANT(UnpackRGB_words, Sse2), QVX_VARIANT(UnpackRGB_avx2, Avx2)};

// The whole string of a picture: header, then PackRGB; out holds
// BinaryStringLength(width, height) bytes.
void WriteBinaryString(const PixelView& picture, uint8_t* out);
