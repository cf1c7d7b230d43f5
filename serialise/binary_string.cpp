#include "serialise/binary_string.h"

#include "pixels/locked_picture.h"
#include "platform/os.h"
#include "plugin/host_services.h"

HostString PicturetoBinaryStringQVX(HostPicture picture) {
    LockedPicture record;
    if (!LockPicture(record, picture, true)) return nullptr;
    // Rows are read as 32-bit words, which only a 32-bit picture holds.
    int64_t total = BinaryStringLength(record.width, record.height);
    if (record.bitsPerPixel != 32 || total < 0) {
        UnlockPicture(record);
        return nullptr;
    }
    HostString result = nullptr;
    void* block = os::globalAlloc(static_cast<std::size_t>(total));
    if (auto* bytes = static_cast<uint8_t*>(os::globalLock(block))) {
        WriteBinaryString(ViewOf(record, true), bytes);
        result = host::buildString(bytes, static_cast<int32_t>(total));
        if (result) host::setStringEncoding(result, kBinaryStringEncoding);
        os::globalUnlock(block);
    }
    if (block) os::globalFree(block);
    UnlockPicture(record);
    return result;
}

HostPicture BinaryStringtoPictureQVX(HostString data) {
    host::StringBytes string = host::stringBytes(data);
    BinaryStringHeader header;
    if (!ReadBinaryStringHeader(string.bytes, string.length, header)) return nullptr;

    HostPicture picture = host::newPicture(header.width, header.height, 32);
    LockedPicture record;
    if (!LockPicture(record, picture, true)) return picture;
    // Only a 32-bit picture of exactly the header's size can take the data without
    // reading past the string or writing past the picture; any other stays blank.
    // An empty one has nothing to fill, and its width may be too large for a row
    // step (a hostile 2^29 x 0, say).
    bool fits = record.bitsPerPixel == 32 && record.width == header.width && record.height == header.height;
    if (fits && record.width > 0 && record.height > 0)
        UnpackRGB(string.bytes + header.dataOffset, ViewOf(record, true));
    UnlockPicture(record);
    return picture;
}
