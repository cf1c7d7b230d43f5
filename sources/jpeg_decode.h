// JPEG streams decoded to 8-bit RGB by libjpeg-turbo, for pictures that carry one
// (QuickDraw's compressed QuickTime opcode). Host-free: bytes in, pixels out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DecodedJpeg {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // R, G, B per pixel, rows from the top, no padding
};

// Decodes a whole baseline, extended, progressive or arithmetic-coded stream of 8-bit
// samples with libjpeg-turbo's defaults (accurate integer DCT, smooth upsampling,
// progressive block smoothing): what its djpeg gives. Grey pictures come out with
// R = G = B; CMYK and YCCK ones as Adobe's programs write them (inverted: 255 is no
// ink), R = C * K / 255 rounded to nearest, G from M and B from Y likewise, as
// djpeg writes them to PPM. False, with out emptied, for anything else: data that is
// not JPEG, corrupt or truncated (libjpeg's warnings count as failures, where it would
// patch over them), an unsupported process or colour space, more than 500 scans, or
// more than maxPixels pixels, which is checked from the header before any pixel
// memory is taken. Never prints, exits or throws.
bool DecodeJpeg(const uint8_t* data, size_t size, size_t maxPixels, DecodedJpeg& out);
