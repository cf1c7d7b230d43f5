// The byte-string writer and reader over a whole picture. The writer's handler
// then hands the bytes to the host, which copies them into its string.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_picture.h"
#include "serialise/binary_string_kernels.h"

namespace {

std::vector<uint8_t> StringOf(BenchPicture& picture) {
    // The buffer must have its full length before the writer runs, because the writer receives a
    // bare pointer.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(BinaryStringLength(picture.width, picture.height)));
    WriteBinaryString(picture.view(), bytes.data());
    return bytes;
}

void Writer(benchmark::State& state) {
    BenchPicture picture(state);
    // Filling the buffer once beforehand means its memory has already been touched when timing
    // starts.
    std::vector<uint8_t> bytes = StringOf(picture);
    TimePicture(state, picture, [&] { WriteBinaryString(picture.view(), bytes.data()); });
}

void WriterPeer(benchmark::State& state) {
    BenchPicture picture(state);
    std::vector<uint8_t> bytes = StringOf(picture);
    // The matrix wraps the bytes after the header, so the conversion fills the pixel part of the
    // string in place and the header is not rewritten. Its rows are packed, 3 * width bytes each.
    cv::Mat in = picture.mat(), out(picture.height, picture.width, CV_8UC3, bytes.data() + kBinaryStringHeaderBytes);
    TimePicture(state, picture, [&] { cv::cvtColor(in, out, cv::COLOR_BGRA2RGB); });
    state.SetLabel("cv::cvtColor BGRA to RGB");
}

void Reader(benchmark::State& state) {
    BenchPicture picture(state), read(state);
    const std::vector<uint8_t> bytes = StringOf(picture);
    TimePicture(state, picture, [&] {
        BinaryStringHeader header;
        // Parsing the header is timed too, and the pixels are unpacked from the offset it reports.
        // If the header were refused, nothing would be unpacked.
        if (ReadBinaryStringHeader(bytes.data(), static_cast<int32_t>(bytes.size()), header))
            UnpackRGB(bytes.data() + header.dataOffset, read.view());
    });
}

void ReaderPeer(benchmark::State& state) {
    BenchPicture picture(state), read(state);
    // Not const, unlike in Reader, because cv::Mat takes a pointer to writable data.
    std::vector<uint8_t> bytes = StringOf(picture);
    cv::Mat in(picture.height, picture.width, CV_8UC3, bytes.data() + kBinaryStringHeaderBytes), out = read.mat();
    TimePicture(state, picture, [&] { cv::cvtColor(in, out, cv::COLOR_RGB2BGRA); });
    state.SetLabel("cv::cvtColor RGB to BGRA (spare byte 255)");
}

const BenchRow kSerialiseRows[] = {
    {"byte-string writer", Writer, WriterPeer},
    {"byte-string reader", Reader, ReaderPeer},
};
QVX_BENCH_ROWS(kSerialiseRows);

}  // namespace
