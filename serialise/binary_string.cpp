#include "serialise/binary_string.h"

#include "pixels/picture_lock.h"
#include "platform/os.h"
#include "plugin/host_services.h"

HostString PicturetoBinaryStringQVX(HostPicture picture) {
    PictureLock lock;
    if (!lock.lock(picture, RowOrder::TopRowFirst, OtherDepths::Refuse)) return nullptr;
    int64_t total = BinaryStringLength(lock.width(), lock.height());
    if (total < 0) return nullptr;
    HostString result = nullptr;
    void* block = os::globalAlloc(static_cast<std::size_t>(total));
    if (auto* bytes = static_cast<uint8_t*>(os::globalLock(block))) {
        WriteBinaryString(lock.view(), bytes);
        result = host::buildString(bytes, static_cast<int32_t>(total));
        if (result) host::setStringEncoding(result, kBinaryStringEncoding);
        os::globalUnlock(block);
    }
    if (block) os::globalFree(block);
    return result;
}

HostPicture BinaryStringtoPictureQVX(HostString data) {
    host::StringBytes string = host::stringBytes(data);
    BinaryStringHeader header;
    if (!ReadBinaryStringHeader(string.bytes, string.length, header)) return nullptr;

    // The host's picture is returned whatever it is; only one that is exactly the
    // 32-bit picture asked for can take the data without reading past the string or
    // writing past the picture, and any other stays blank. An empty one has nothing
    // to fill, and its width may be too large for a row step (a hostile 2^29 x 0, say).
    NewPicture picture;
    if (picture.makeKeeping(header.width, header.height, RowOrder::TopRowFirst) && header.width > 0 &&
        header.height > 0)
        UnpackRGB(string.bytes + header.dataOffset, picture.view());
    return picture.release();
}
