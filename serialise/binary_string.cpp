/*
 * Converts pictures to self-describing byte strings and back. Writing locks the picture, computes
 * the exact size, fills a temporary global-memory block with header and pixels, and has the host
 * build a string from it. Reading checks the header against the string's real length before
 * creating a picture, then unpacks into it. Both directions accept only 32-bit pixel access and
 * release the picture lock on every path that obtained it.
 */
#include "serialise/binary_string.h"

#include <cstring>

#include "pixels/locked_picture.h"
#include "platform/os.h"
#include "plugin/host_services.h"

namespace {

constexpr uint8_t kMagic[4] = {'P', 'P', 'I', 'C'};
constexpr uint32_t kStoredDepth = 32;

void putBigEndian(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

uint32_t getBigEndian(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
           static_cast<uint32_t>(in[2]) << 8 | in[3];
}

}  // namespace

// A 2 x 3 picture needs 40 + 6 * 3 = 58 bytes. The largest total, 2147483647, is reached at
// 715827869 pixels; one more gives -1.
int64_t BinaryStringLength(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return -1;
    // Both factors are below 2^31, so the product of the three fits 64 unsigned bits.
    uint64_t pixels = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
    uint64_t total = kBinaryStringHeaderBytes + pixels * 3;
    return total > INT32_MAX ? -1 : static_cast<int64_t>(total);
}

// The size must already have passed BinaryStringLength, since a result of -1 would be stored as
// 0xFFFFFFFF.
void WriteBinaryStringHeader(uint8_t* out, int32_t width, int32_t height) {
    std::memset(out, 0, kBinaryStringHeaderBytes);
    std::memcpy(out, kMagic, 4);
    putBigEndian(out + 4, static_cast<uint32_t>(BinaryStringLength(width, height)));
    putBigEndian(out + 8, static_cast<uint32_t>(width));
    putBigEndian(out + 12, static_cast<uint32_t>(height));
    putBigEndian(out + 16, kStoredDepth);
    putBigEndian(out + 20, kBinaryStringHeaderBytes);
}

bool ReadBinaryStringHeader(const uint8_t* bytes, int32_t length, BinaryStringHeader& header) {
    if (!bytes || length < kBinaryStringHeaderBytes) return false;
    if (std::memcmp(bytes, kMagic, 4) != 0) return false;
    if (getBigEndian(bytes + 4) != static_cast<uint32_t>(length)) return false;
    uint32_t width = getBigEndian(bytes + 8), height = getBigEndian(bytes + 12), offset = getBigEndian(bytes + 20);
    if (width > INT32_MAX || height > INT32_MAX) return false;
    // The upper bound on offset also keeps the unsigned subtraction below from wrapping round to a
    // huge allowance.
    if (offset < static_cast<uint32_t>(kBinaryStringHeaderBytes) || offset > static_cast<uint32_t>(length))
        return false;
    uint64_t data = uint64_t{width} * height * 3;
    if (data > static_cast<uint32_t>(length) - offset) return false;
    header = {static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(offset)};
    return true;
}

HostString PicturetoBinaryStringQVX(HostPicture picture) {
    LockedPicture record;
    // A failed lock leaves nothing to release, so this is the one early return without
    // UnlockPicture.
    if (!LockPicture(record, picture, true)) return nullptr;
    // Rows are read as 32-bit words, which only a 32-bit picture holds.
    int64_t total = BinaryStringLength(record.width, record.height);
    if (record.bitsPerPixel != 32 || total < 0) {
        UnlockPicture(record);
        return nullptr;
    }
    HostString result = nullptr;
    void* block = os::globalAlloc(static_cast<std::size_t>(total));
    // When the block cannot be locked, the body is skipped and result stays null, while the
    // cleanup below still runs.
    if (auto* bytes = static_cast<uint8_t*>(os::globalLock(block))) {
        WriteBinaryStringHeader(bytes, record.width, record.height);
        PackRGB(ViewOf(record, true), bytes + kBinaryStringHeaderBytes);
        // The block is unlocked and freed only after buildString has returned, because the bytes
        // it is given lie in that block.
        result = host::buildString(bytes, static_cast<int32_t>(total));
        if (result) host::setStringEncoding(result, kBinaryStringEncoding);
        os::globalUnlock(block);
    }
    if (block) os::globalFree(block);
    UnlockPicture(record);
    return result;
}

// The source string is read in place, so it has to stay alive until the pixels are unpacked.
HostPicture BinaryStringtoPictureQVX(HostString data) {
    host::StringBytes string = host::stringBytes(data);
    BinaryStringHeader header;
    // Rejecting here means a malformed string never causes a picture to be created.
    if (!ReadBinaryStringHeader(string.bytes, string.length, header)) return nullptr;

    HostPicture picture = host::newPicture(header.width, header.height, 32);
    LockedPicture record;
    // Without a lock the picture is returned as newPicture gave it, with no pixels written.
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
