// The QuickDraw picture decoder alone under libFuzzer: any bytes are read, and a
// picture that reads is drawn. Frames beyond 2^22 pixels are read but not drawn,
// which keeps each run within the fuzzer's memory (drawing them differs only in
// the white fill of more rows).
#include <cstdint>
#include <vector>

#include "sources/quickdraw_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    quickdraw::PictureInfo info;
    if (!quickdraw::ReadPicture(data, size, info)) return 0;
    const uint64_t pixels = static_cast<uint64_t>(info.width()) * static_cast<uint64_t>(info.height());
    if (pixels > (uint64_t{1} << 22)) return 0;
    std::vector<uint32_t> canvas(static_cast<std::size_t>(pixels));
    quickdraw::DrawPicture(data, size, info, canvas.data(), static_cast<std::size_t>(info.width()));
    return 0;
}
