#include "pixels/locked_picture.h"

#include <cstring>

#include "platform/os.h"
#include "plugin/host_services.h"

namespace {
constexpr int kBitmapHeaderBytes = 40;
constexpr int kBitCountOffset = 14;
constexpr int32_t kNewPictureDepth = 32;
}  // namespace

int32_t PackedRowBytes(int32_t width, int32_t bitsPerPixel) {
    // In 64 bits so that a hostile width cannot overflow; the result is taken back
    // to 32 bits as the host's own 32-bit arithmetic would.
    int64_t bytes = static_cast<int64_t>(width) * bitsPerPixel / 8;
    int64_t remainder = bytes % 4;
    if (remainder > 0) bytes += 4 - remainder;
    return static_cast<int32_t>(static_cast<uint32_t>(bytes));
}

bool LockPicture(LockedPicture& record, HostPicture picture, bool topRowFirst) {
    std::memset(&record, 0, sizeof record);
    if (!picture) return false;

    host::lockPictureDescription(picture, &record.description);
    record.picture = picture;
    if (record.description.kind != kPackedBitmapKind) {
        host::unlockPictureDescription(picture);
        record.picture = nullptr;
        return false;
    }
    auto* block = static_cast<uint8_t*>(os::globalLock(record.description.handle));
    if (!block) {
        host::unlockPictureDescription(picture);
        record.picture = nullptr;
        return false;
    }

    uint16_t bitCount;
    std::memcpy(&bitCount, block + kBitCountOffset, sizeof bitCount);
    record.bitsPerPixel = bitCount;
    record.rowBytes = PackedRowBytes(record.description.width, record.bitsPerPixel);
    record.width = record.description.width;
    record.height = record.description.height;
    record.pixels = block + kBitmapHeaderBytes;
    record.firstRow = record.pixels;
    if (topRowFirst && record.height > 0)
        record.firstRow = record.pixels + static_cast<intptr_t>(record.rowBytes) * (record.height - 1);
    return true;
}

void UnlockPicture(LockedPicture& record) {
    if (record.picture) {
        os::globalUnlock(record.description.handle);
        host::unlockPictureDescription(record.picture);
    }
    record.picture = nullptr;
}

bool NewLockedPicture(LockedPicture& record, bool topRowFirst) {
    const int32_t width = record.width, height = record.height;
    HostPicture picture = host::newPicture(width, height, kNewPictureDepth);
    if (!picture) return false;
    if (!LockPicture(record, picture, topRowFirst)) {
        // The new picture is of no use unlocked; give the host its reference back.
        host::unlockObject(picture);
        return false;
    }
    // Callers write 32-bit words over exactly the size they asked for: a picture of
    // another depth or size would take them past its rows. LockPicture has already
    // refused every kind but the packed bitmap.
    if (record.bitsPerPixel != kNewPictureDepth || record.width != width || record.height != height) {
        DiscardLockedPicture(record);
        return false;
    }
    return true;
}

void DiscardLockedPicture(LockedPicture& record) {
    HostPicture picture = record.picture;
    if (!picture) return;
    UnlockPicture(record);
    host::unlockObject(picture);
}

void CopyPixels(const LockedPicture& source, const LockedPicture& destination) {
    if (destination.rowBytes <= 0 || destination.height <= 0) return;
    std::memcpy(destination.pixels, source.pixels,
                static_cast<std::size_t>(destination.rowBytes) * static_cast<std::size_t>(destination.height));
}
