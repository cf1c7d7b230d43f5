// DecodeJpeg under libFuzzer (scripts/fuzz.sh SECONDS jpeg), libjpeg-turbo built with
// the same coverage and sanitizers: any bytes give either false with nothing kept or
// a whole picture, and never a sanitizer's finding, a print, an exit or a hang.
#include <cstdint>
#include <cstdlib>

#include "sources/jpeg_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    DecodedJpeg out;
    // Four megapixels bound each case's memory and time.
    if (DecodeJpeg(data, size, std::size_t{1} << 22, out)) {
        if (out.width <= 0 || out.height <= 0 || out.rgb.size() != std::size_t(out.width) * out.height * 3) std::abort();
    } else if (out.width != 0 || out.height != 0 || !out.rgb.empty()) {
        std::abort();
    }
    return 0;
}
