#include "sources/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include <jpeglib.h>

namespace {

// A progressive stream may repeat scans without end, each one more pass over the
// whole picture; real ones hold about ten.
constexpr int kMaxScans = 500;

// libjpeg reports failures through these hooks, which return to the stage that made
// the call by longjmp. So each stage below holds only plain data in its frame, and
// every C++ object lives in DecodeJpeg's, which no jump crosses.
struct Failure {
    jpeg_error_mgr errors;  // first, since libjpeg hands back a pointer to it
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1); }

// Level -1 is a warning about corrupt or truncated data, which libjpeg would go on
// from with made-up samples; trace messages (levels 0 and up) are dropped.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0) JumpBack(cinfo);
}
void PrintNothing(j_common_ptr) {}

void LimitScans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) JumpBack(cinfo);
}

// Reads the header and chooses the colour space to decode into: RGB, or CMYK for
// four-component pictures, which DecodeRows converts.
bool ReadHeader(jpeg_decompress_struct& cinfo, Failure& failure, const uint8_t* data, size_t size) {
    if (setjmp(failure.jump)) return false;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &failure.progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
        cinfo.out_color_space = JCS_RGB;
        return true;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        return true;
    default:
        return false;
    }
}

// Decodes every row into rgb (width * height * 3 bytes) and reads on to the end of
// the stream.
bool DecodeRows(jpeg_decompress_struct& cinfo, Failure& failure, uint8_t* rgb) {
    if (setjmp(failure.jump)) return false;
    jpeg_start_decompress(&cinfo);
    const JDIMENSION width = cinfo.output_width;
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    if (cinfo.output_components != (cmyk ? 4 : 3) || width != cinfo.image_width ||
        cinfo.output_height != cinfo.image_height)
        return false;
    // The image pool goes with the decompressor, on every path.
    JSAMPARRAY cmykRow = cmyk ? cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                        width * 4, 1)
                              : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb + static_cast<size_t>(cinfo.output_scanline) * width * 3;
        if (!cmyk) {
            jpeg_read_scanlines(&cinfo, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&cinfo, cmykRow, 1);
        const JSAMPLE* ink = cmykRow[0];
        for (JDIMENSION x = 0; x < width; ++x, ink += 4, row += 3) {
            // (2ck + 255) / 510 is c * k / 255 rounded half up, in integers.
            const unsigned k = ink[3];
            for (int c = 0; c < 3; ++c) row[c] = static_cast<JSAMPLE>((2 * ink[c] * k + 255) / 510);
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, size_t maxPixels, DecodedJpeg& out) {
    out = DecodedJpeg();
    if (!data || size == 0 || size > std::numeric_limits<unsigned long>::max()) return false;

    Failure failure{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&failure.errors);
    failure.errors.error_exit = JumpBack;
    failure.errors.emit_message = OnMessage;
    failure.errors.output_message = PrintNothing;
    failure.progress.progress_monitor = LimitScans;
    struct Destroy {
        jpeg_decompress_struct& cinfo;
        ~Destroy() { jpeg_destroy_decompress(&cinfo); }
    } destroy{cinfo};

    if (!ReadHeader(cinfo, failure, data, size)) return false;
    // The header's size is checked before any pixel memory is taken, in 64-bit
    // arithmetic (each side is at most 65500).
    const uint64_t pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
    if (pixels == 0 || pixels > maxPixels || pixels > std::numeric_limits<size_t>::max() / 3) return false;
    DecodedJpeg decoded;
    try {
        decoded.rgb.resize(static_cast<size_t>(pixels) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    if (!DecodeRows(cinfo, failure, decoded.rgb.data())) return false;
    decoded.width = static_cast<int32_t>(cinfo.image_width);
    decoded.height = static_cast<int32_t>(cinfo.image_height);
    out = std::move(decoded);
    return true;
}
