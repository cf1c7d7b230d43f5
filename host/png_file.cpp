// PNG files through libpng's simplified interface: any PNG is read as 8-bit RGB
// (alpha dropped, as pictures here carry no alpha), and written as 8-bit RGB.
// Without libpng, PNG files are written uncompressed and not read.
#include <stdexcept>

#include "host/picture_files.h"

#ifdef QVX_HAVE_PNG
#include <png.h>
#endif

namespace subhost {

#ifdef QVX_HAVE_PNG

bool pngSupported() { return true; }

Image readPng(const std::string& path) {
    // libpng wants this structure zeroed, with the version set, before the first call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw std::runtime_error("malformed PNG " + path + ": " + png.message);
    // Asks libpng to convert whatever the file holds to three bytes per pixel. It must come before
    // PNG_IMAGE_SIZE, which computes the buffer size from this format.
    png.format = PNG_FORMAT_RGB;
    // The product is taken in 64 bits, as two sides of 65536 would overflow 32. The limit is
    // 67108864 pixels, so 65536 by 1024 still passes and 65536 by 1025 does not.
    if (png.width == 0 || png.height == 0 || png.width > kMaxFileSide || png.height > kMaxFileSide ||
        int64_t{png.width} * png.height > kMaxFilePixels) {
        // A begun read holds memory that finishing would release, so leaving early has to free it.
        png_image_free(&png);
        throw std::runtime_error("malformed PNG " + path + ": bad size");
    }
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows packed without padding, which the 3 * i indexing below depends
    // on.
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr))
        throw std::runtime_error("malformed PNG " + path + ": " + png.message);
    Image image;
    image.width = static_cast<int32_t>(png.width);
    image.height = static_cast<int32_t>(png.height);
    image.pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    return image;
}

void writePng(const std::string& path, const Image& image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (uint32_t c : image.pixels) {
        rgb.push_back(static_cast<uint8_t>(c >> 16));
        rgb.push_back(static_cast<uint8_t>(c >> 8));
        rgb.push_back(static_cast<uint8_t>(c));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // libpng takes width * height pixels from the buffer, so image.pixels must hold that many.
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path + ": " + png.message);
}

#else

bool pngSupported() { return false; }

Image readPng(const std::string& path) {
    throw std::runtime_error("cannot read " + path + ": this build reads no PNG (use BMP)");
}

void writePng(const std::string& path, const Image& image) {
    std::vector<uint8_t> bytes = encodeStoredPng(image);
    writeFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

#endif

}  // namespace subhost
