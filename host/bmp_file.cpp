// BMP files: a 14-byte file header, an info header of 40 bytes or more, rows of
// 24- or 32-bit pixels (blue, green, red[, spare]) padded to 4 bytes, stored
// bottom-up for a positive height and top-down for a negative one. Every size is
// checked in 64-bit arithmetic against the file before a pixel is read.
#include <cstring>
#include <stdexcept>

#include "host/picture_files.h"

namespace subhost {
namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kRgb = 0;        // uncompressed
constexpr uint32_t kBitFields = 3;  // uncompressed with channel masks

// Neither reader checks its position: the caller must already know that at + 1, or at + 3 for u32,
// lies inside the vector.
uint32_t u16(const std::vector<uint8_t>& b, std::size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8; }
uint32_t u32(const std::vector<uint8_t>& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

[[noreturn]] void malformed(const std::string& why) { throw std::runtime_error("malformed BMP: " + why); }

// Rounds a row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, so 12 bytes of which 9 hold pixels.
int64_t rowBytes(int64_t width, int64_t bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace

// Yields rows from the top as 0x00RRGGBB words, whichever way the file stores them. The checks
// build on each other, so their order matters: each read or subtraction relies on a bound tested
// before it.
Image decodeBmp(const std::vector<uint8_t>& b) {
    const int64_t fileSize = static_cast<int64_t>(b.size());
    // The size test comes first, so the signature bytes are read only when they exist. The 54
    // bytes it demands also cover the fixed header fields read below, the last of which ends at
    // byte 33.
    if (fileSize < kFileHeaderBytes + kInfoHeaderBytes || b[0] != 'B' || b[1] != 'M') malformed("no BMP header");
    const int64_t offBits = u32(b, 10);
    const int64_t headerSize = u32(b, 14);
    if (headerSize < kInfoHeaderBytes || kFileHeaderBytes + headerSize > fileSize) malformed("bad info header size");
    const int64_t width = static_cast<int32_t>(u32(b, 18));
    // Widened to 64 bits after the sign is taken, so that negating the smallest 32-bit height
    // below gives 2147483648 instead of overflowing.
    const int64_t signedHeight = static_cast<int32_t>(u32(b, 22));
    const uint32_t planes = u16(b, 26), bits = u16(b, 28), compression = u32(b, 30);
    if (planes != 1) malformed("planes is not 1");
    if (bits != 24 && bits != 32) malformed("only 24- and 32-bit pictures are read, not " + std::to_string(bits) + "-bit");
    if (compression == kBitFields) {
        // Only the plain layout: masks right after a 40-byte header, or inside a longer one.
        if (bits != 32 || kFileHeaderBytes + kInfoHeaderBytes + 12 > fileSize) malformed("unsupported channel masks");
        // Offset 54 is 14 + 40: just behind a short header, and the same place inside a longer
        // one, so one read serves both. These masks describe the byte order blue, green, red,
        // spare, which lets the pixel loop treat the file like an uncompressed one without masks.
        if (u32(b, 54) != 0xFF0000 || u32(b, 58) != 0xFF00 || u32(b, 62) != 0xFF) malformed("unsupported channel masks");
    } else if (compression != kRgb) {
        malformed("compressed pictures are not read");
    }
    const int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
    // Both sides come from 32-bit fields, so their 64-bit product cannot overflow. A negative
    // width ends here too.
    if (width <= 0 || height == 0 || width > kMaxFileSide || height > kMaxFileSide || width * height > kMaxFilePixels)
        malformed("bad size " + std::to_string(width) + " x " + std::to_string(signedHeight));
    const int64_t stride = rowBytes(width, bits);
    // offBits is held against the file size before the subtraction, which therefore cannot go
    // negative. The last row must be present with its padding.
    if (offBits < kFileHeaderBytes + headerSize || offBits > fileSize || stride * height > fileSize - offBits)
        malformed("pixel data runs past the end of the file");

    Image image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    // Allocated only now, when the file has been shown to hold that many pixels; a forged size in
    // a tiny file never gets this far.
    image.pixels.resize(static_cast<std::size_t>(width * height));
    const int64_t step = bits / 8;
    for (int64_t y = 0; y < height; ++y) {
        // In a bottom-up file of 3 rows, picture row 0 is stored row 2.
        const int64_t stored = signedHeight < 0 ? y : height - 1 - y;
        const uint8_t* row = b.data() + offBits + stored * stride;
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t* px = row + x * step;
            // A fourth byte is skipped by the step and not read, so byte 3 of the result is 0.
            image.pixels[static_cast<std::size_t>(y * width + x)] =
                uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
        }
    }
    return image;
}

// Writes what decodeBmp reads, always with the 40-byte header and no masks. The image must hold
// width x height pixels, as the loop indexes them unchecked; byte 3 of a pixel is dropped.
std::vector<uint8_t> encodeBmp(const Image& image, BmpOptions options) {
    if (options.bitsPerPixel != 24 && options.bitsPerPixel != 32)
        throw std::invalid_argument("BMP files are written at 24 or 32 bits");
    const int64_t stride = rowBytes(image.width, options.bitsPerPixel);
    const int64_t dataSize = stride * image.height;
    const uint32_t offBits = kFileHeaderBytes + kInfoHeaderBytes;
    std::vector<uint8_t> b;
    b.reserve(static_cast<std::size_t>(offBits + dataSize));
    b.push_back('B');
    b.push_back('M');
    put32(b, static_cast<uint32_t>(offBits + dataSize));
    put32(b, 0);
    put32(b, offBits);
    put32(b, kInfoHeaderBytes);
    put32(b, static_cast<uint32_t>(image.width));
    // A negative height marks top-down rows; the cast keeps its two's complement bits, so -4 is
    // stored as 0xFFFFFFFC. The row loop below must follow the same option.
    put32(b, static_cast<uint32_t>(options.topDown ? -image.height : image.height));
    put16(b, 1);
    put16(b, static_cast<uint32_t>(options.bitsPerPixel));
    put32(b, kRgb);
    put32(b, static_cast<uint32_t>(dataSize));
    put32(b, 2835);  // 72 dots per inch
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (int32_t i = 0; i < image.height; ++i) {
        const int32_t y = options.topDown ? i : image.height - 1 - i;
        const std::size_t start = b.size();
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c >> 16));
            if (options.bitsPerPixel == 32) b.push_back(0);
        }
        // Zeros up to the stride: a 24-bit row of 3 pixels grows from 9 to 12 bytes. A 32-bit row
        // is already full and stays as it is.
        b.resize(start + static_cast<std::size_t>(stride), 0);
    }
    return b;
}

}  // namespace subhost
