/*
 * Turns picture bytes into a handle that owns a copy of them, then draws that copy into a
 * global-memory bitmap on request. The bytes are parsed twice: once without a canvas to accept
 * them, and again for each bitmap made. A handle can be drawn repeatedly until it is disposed of.
 */
#include "sources/quickdraw_import.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/os.h"
#include "interface/packed_bitmap.h"
#include "sources/quickdraw_picture.h"

namespace {

struct QuickDrawHandle {
    std::vector<uint8_t> bytes;
    quickdraw::PictureInfo info;
};

long gLiveHandles = 0;

}  // namespace

int32_t QuickDrawHandleFromBytes(const uint8_t* bytes, void** handle, int32_t count) {
    *handle = nullptr;
    quickdraw::PictureInfo info;
    // The count is tested before the cast, since a negative one would become a huge size_t.
    if (count <= 0 || !quickdraw::ReadPicture(bytes, static_cast<size_t>(count), info)) return kNotAPictureStatus;
    try {
        // info.start is an offset, not a pointer, so it holds for the copy too.
        auto* made = new QuickDrawHandle{std::vector<uint8_t>(bytes, bytes + count), info};
        ++gLiveHandles;
        *handle = made;
        return 0;
    } catch (const std::bad_alloc&) {
        return kNotAPictureStatus;
    }
}

void* QuickDrawBitmapFromHandle(void* handle) {
    const auto* picture = static_cast<const QuickDrawHandle*>(handle);
    if (!picture) return nullptr;
    const int32_t width = picture->info.width(), height = picture->info.height();
    // ReadPicture keeps the pixel count within what a 32-bit process can allocate.
    void* block = os::globalAlloc(dib::kInfoHeaderBytes + size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height));
    auto* header = static_cast<uint8_t*>(os::globalLock(block));
    if (!header) {
        if (block) os::globalFree(block);
        return nullptr;
    }
    dib::WriteInfoHeader(header, width, height, 32);
    auto* pixels = reinterpret_cast<uint32_t*>(header + dib::kInfoHeaderBytes);
    const size_t rowWords = static_cast<size_t>(width);
    // Stays false if drawing throws, so that case shares the unlock and free below.
    bool drawn = false;
    try {
        // Can fail for an accepted picture, for example on a compressed image that is not JPEG or
        // when the work allowance runs out.
        drawn = quickdraw::DrawPicture(picture->bytes.data(), picture->bytes.size(), picture->info, pixels, rowWords);
    } catch (const std::bad_alloc&) {
    }
    // Drawn top row first; the bitmap keeps its rows bottom-up.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * rowWords, pixels + (top + 1) * rowWords, pixels + bottom * rowWords);
    os::globalUnlock(block);
    if (drawn) return block;
    os::globalFree(block);
    return nullptr;
}

void DisposeQuickDrawHandle(void* handle) {
    if (!handle) return;
    // The cast back from void* is what makes the byte vector's destructor run.
    delete static_cast<QuickDrawHandle*>(handle);
    --gLiveHandles;
}

long LiveQuickDrawHandles() { return gLiveHandles; }
