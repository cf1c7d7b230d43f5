// Packed bitmaps: one global-memory block holding a header (a 40-byte
// BITMAPINFOHEADER, or a 12-byte BITMAPCOREHEADER when the first word is not 40),
// a colour table (4-byte entries after a 40-byte header, 3-byte entries after any
// other) and the pixel rows, bottom-up when the height is positive.
//
// Header-only and free of host and system types, so that both platform layers and
// the plugin's handlers read blocks by the same rules.
#pragma once

#include <cstdint>
#include <cstring>

namespace dib {

constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kCoreHeaderBytes = 12;

inline uint32_t Word32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
inline uint16_t Word16(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

inline uint32_t HeaderSize(const uint8_t* header) { return Word32(header); }
inline bool IsInfoHeader(const uint8_t* header) { return HeaderSize(header) == kInfoHeaderBytes; }

// biBitCount at offset 14 of an info header, the word at offset 10 of a core header.
inline uint16_t BitCount(const uint8_t* header) { return Word16(header + (IsInfoHeader(header) ? 14 : 10)); }

// Colour-table entries: biClrUsed when an info header gives it, otherwise 2, 16 or
// 256 for bit counts 1, 4 and 8, and 0 for any other bit count.
inline uint32_t ColorCount(const uint8_t* header) {
    if (IsInfoHeader(header)) {
        uint32_t used = Word32(header + 32);
        if (used != 0) return used;
    }
    switch (BitCount(header)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// Bytes of the colour table, kept to 16 bits as the rule is stated.
inline uint16_t ColorTableBytes(const uint8_t* header) {
    return static_cast<uint16_t>(ColorCount(header) * (IsInfoHeader(header) ? 4u : 3u));
}

// Offset of the pixel bits from the start of the header.
inline uint32_t PixelOffset(const uint8_t* header) { return HeaderSize(header) + ColorTableBytes(header); }

// The colour count of a screen: 2 to the power of (planes x bits per pixel) mod 32,
// so a 32-bit screen gives 1 and an 8-bit screen 256. Never 0.
inline uint32_t ScreenColorCount(int32_t planes, int32_t bitsPerPixel) {
    return uint32_t{1} << (static_cast<uint32_t>(planes * bitsPerPixel) % 32);
}

// The depth of a packed bitmap made from a device bitmap of planes x bits:
// 1, 4, 8, or 24 for anything deeper (15, 16, 24 and 32-bit screens alike).
inline uint16_t DepthForDevice(int32_t planes, int32_t bitsPerPixel) {
    uint16_t b = static_cast<uint16_t>(planes * bitsPerPixel);
    return b <= 1 ? 1 : b <= 4 ? 4 : b <= 8 ? 8 : 24;
}

// Bytes of the bits of a bottom-up bitmap: rows of depth x width bits raised to
// whole 32-bit words.
inline uint32_t ImageBytes(uint16_t depth, int32_t width, int32_t height) {
    return (static_cast<uint32_t>(depth) * static_cast<uint32_t>(width) + 31) / 32 * 4 * static_cast<uint32_t>(height);
}

// Writes the info header of an uncompressed bottom-up bitmap: size 40, one plane,
// everything after biBitCount 0.
inline void WriteInfoHeader(uint8_t* header, int32_t width, int32_t height, uint16_t depth) {
    std::memset(header, 0, kInfoHeaderBytes);
    const uint32_t size = kInfoHeaderBytes, w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    const uint16_t planes = 1;
    std::memcpy(header, &size, 4);
    std::memcpy(header + 4, &w, 4);
    std::memcpy(header + 8, &h, 4);
    std::memcpy(header + 12, &planes, 2);
    std::memcpy(header + 14, &depth, 2);
}

// Whether a block of blockBytes holds all that its header says it holds: a whole
// header, its colour table and every row of its bits. Nothing beyond the block is
// read, and the sums are made in 64 bits. Only uncompressed bitmaps are judged.
inline bool HoldsWholeBitmap(const uint8_t* block, uint64_t blockBytes) {
    if (blockBytes < 4) return false;
    const uint32_t headerSize = HeaderSize(block);
    const bool info = headerSize == kInfoHeaderBytes;
    if (blockBytes < (info ? kInfoHeaderBytes : kCoreHeaderBytes)) return false;
    int64_t width, height;
    if (info) {
        if (Word32(block + 16) != 0) return false;  // compressed
        width = static_cast<int32_t>(Word32(block + 4));
        height = static_cast<int32_t>(Word32(block + 8));
        if (height < 0) height = -height;  // top-down
    } else {
        if (headerSize != kCoreHeaderBytes) return false;
        width = Word16(block + 4);
        height = Word16(block + 6);
    }
    const uint16_t depth = BitCount(block);
    if (width < 0 || depth == 0 || depth > 32 || ColorCount(block) > 256) return false;
    const uint64_t rowBytes = (static_cast<uint64_t>(depth) * static_cast<uint64_t>(width) + 31) / 32 * 4;
    const uint64_t needed = uint64_t{headerSize} + ColorTableBytes(block) + rowBytes * static_cast<uint64_t>(height);
    return needed <= blockBytes;
}

}  // namespace dib
