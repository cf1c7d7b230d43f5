// QuickDraw picture files written by the command-line host: the 512-byte header of
// picture files (zeros), then a version 2 picture holding one 32-bit
// DirectBitsRect, pack type 4: each row its red, green and blue planes in
// PackBits groups of up to 128 bytes as they are, behind the row's byte count.
#include <algorithm>
#include <stdexcept>

#include "host/picture_files.h"

namespace subhost {

std::vector<uint8_t> encodePict(const Image& image) {
    // Frame and row bytes are 16-bit fields; row bytes below 0x4000.
    // Row bytes (4 a pixel) below 0x4000, and every row's count within 16 bits.
    if (image.width < 2 || image.height < 1 || image.width > 4095 || image.height > 32767)
        throw std::runtime_error("a QuickDraw picture written here holds 2 to 4095 x 1 to 32767 pixels");
    std::vector<uint8_t> out(512, 0);
    auto u16 = [&out](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    const uint32_t w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
    auto bounds = [&] {
        for (uint32_t v : {0u, 0u, h, w}) u16(v);
    };
    u16(0);  // the size word, which version 2 leaves to the frame
    bounds();
    for (uint32_t v : {0x0011u, 0x02FFu, 0x0C00u, 0xFFFFu, 0xFFFFu}) u16(v);
    for (uint32_t v : {0u, 0u, 0u, 0u, h, 0u, w, 0u, 0u, 0u}) u16(v);  // the frame in fixed point, a reserve
    for (uint32_t v : {0x009Au, 0u, 0xFFu, 0x8000u | 4 * w}) u16(v);
    bounds();
    // Version, pack type 4, pack size, 72 dpi twice, direct pixels of 32 bits in 3
    // components of 8, plane bytes, table and reserve.
    for (uint32_t v : {0u, 4u, 0u, 0u, 0x48u, 0u, 0x48u, 0u, 16u, 32u, 3u, 8u, 0u, 0u, 0u, 0u, 0u, 0u}) u16(v);
    bounds();
    bounds();
    u16(0);  // srcCopy
    std::vector<uint8_t> planes, packed;
    for (uint32_t y = 0; y < h; ++y) {
        planes.clear();
        packed.clear();
        for (int shift : {16, 8, 0})
            for (uint32_t x = 0; x < w; ++x) planes.push_back(static_cast<uint8_t>(image.pixels[y * w + x] >> shift));
        for (size_t at = 0; at < planes.size(); at += 128) {
            const size_t n = std::min<size_t>(128, planes.size() - at);
            packed.push_back(static_cast<uint8_t>(n - 1));
            packed.insert(packed.end(), planes.begin() + static_cast<long>(at), planes.begin() + static_cast<long>(at + n));
        }
        // Row bytes above 250 take a count word, else a byte.
        if (4 * w > 250) u16(static_cast<uint32_t>(packed.size())); else out.push_back(static_cast<uint8_t>(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    if (out.size() % 2) out.push_back(0);
    u16(0x00FF);
    return out;
}

}  // namespace subhost
