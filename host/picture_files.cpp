// Choosing a file format, file bytes, and moving pixels between files and host pictures.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/host.h"
#include "host/picture_files.h"

namespace subhost {
namespace {

// Reading picks the decoder by the first bytes of the file, writing picks the encoder by the
// lower-cased extension of the path. Pixels pass between files and host pictures as an Image, one
// 32-bit word a pixel, top row first. Failed reads and writes and unknown formats are thrown as
// runtime errors.
std::string extension(const std::string& path) {
    std::size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows only after it. A failed open is
    // caught by the same test.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

Image readPictureFile(const std::string& path) {
    std::vector<uint8_t> bytes = readFileBytes(path);
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The PNG reader is given the path, not the bytes already loaded.
    if (bytes.size() >= 8 && std::equal(pngSignature, pngSignature + 8, bytes.begin())) return readPng(path);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        try {
            return decodeBmp(bytes);
        } catch (const std::runtime_error& e) {
            // The decoder sees only bytes, so the path is added to its message here.
            throw std::runtime_error(std::string(e.what()) + " (" + path + ")");
        }
    }
    throw std::runtime_error(path + " is neither a PNG nor a BMP file");
}

void writePictureFile(const std::string& path, const Image& image, BmpOptions options) {
    std::string ext = extension(path);
    // The options matter only for BMP files.
    if (ext == "png") return writePng(path, image);
    if (ext != "bmp" && ext != "pict") throw std::runtime_error("cannot write " + path + ": name it .png, .bmp or .pict");
    std::vector<uint8_t> bytes = ext == "pict" ? encodePict(image) : encodeBmp(image, options);
    writeFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

HostPicture pictureFromImage(const Image& image) {
    // Depth 32 is needed because setWords stores nothing at other depths. A refused size gives
    // null.
    HostPicture picture = makePicture(image.width, image.height, 32);
    if (picture) setWords(picture, image.pixels);
    return picture;
}

Image imageFromPicture(HostPicture picture) {
    PictureInfo info = pictureInfo(picture);
    Image image;
    image.width = info.width;
    image.height = info.height;
    image.pixels.reserve(static_cast<std::size_t>(info.width) * info.height);
    // Reads colours, not raw words, so any depth works and the top byte is always 0. A dead
    // picture gives an empty image.
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) image.pixels.push_back(colorAt(picture, x, y));
    return image;
}

}  // namespace subhost
