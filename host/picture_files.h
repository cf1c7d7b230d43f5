// Picture files for the command-line host: BMP (24- and 32-bit, either row order)
// everywhere, PNG through libpng where it is built in (QVX_HAVE_PNG). Readers check
// every size against the file before a pixel is read and throw
// std::runtime_error with a one-line reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/records.h"

namespace subhost {

// Pixels as 0x00RRGGBB, rows from the top.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

struct BmpOptions {
    int bitsPerPixel = 24;  // 24 or 32
    bool topDown = false;
};

// Largest picture a reader accepts, in pixels (and per side).
constexpr int64_t kMaxFilePixels = int64_t{1} << 26;
constexpr int64_t kMaxFileSide = int64_t{1} << 16;

Image decodeBmp(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> encodeBmp(const Image& image, BmpOptions options = {});
// True where PNG files are read (libpng); every build writes them, without libpng
// uncompressed (encodeStoredPng).
bool pngSupported();
Image readPng(const std::string& path);
void writePng(const std::string& path, const Image& image);
std::vector<uint8_t> encodeStoredPng(const Image& image);
// A QuickDraw picture file (512-byte header, version 2, one 32-bit DirectBitsRect).
std::vector<uint8_t> encodePict(const Image& image);

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

// By content (a BMP or PNG signature), whatever the file name.
Image readPictureFile(const std::string& path);
// By extension: ".png", ".bmp" or ".pict".
void writePictureFile(const std::string& path, const Image& image, BmpOptions options = {});

// Between files and host pictures (any depth is read; a 32-bit picture is made).
HostPicture pictureFromImage(const Image& image);
Image imageFromPicture(HostPicture picture);

}  // namespace subhost
