/*
 * Reaches a host picture's pixels in two steps, the host's description and then the global memory
 * block behind it, and undoes them in reverse. PictureLock::lock builds on lockAnyDepth and, where
 * allowed, falls back to a 32-bit clone. NewPicture locks what the host makes through the same
 * lockAnyDepth, then checks depth and size. A non-null picture_ in the lock means both steps are
 * held, so unlocking again does nothing.
 */
#include "pixels/picture_lock.h"

#include <cstring>

#include "pixels/clone.h"
#include "platform/os.h"
#include "plugin/host_services.h"

namespace {
constexpr int kBitmapHeaderBytes = 40;
constexpr int kBitCountOffset = 14;
constexpr int32_t kPixelDepth = 32;
}  // namespace

int32_t PackedRowBytes(int32_t width, int32_t bitsPerPixel) {
    // In 64 bits so that a hostile width cannot overflow; the result is taken back
    // to 32 bits as the host's own 32-bit arithmetic would.
    int64_t bytes = static_cast<int64_t>(width) * bitsPerPixel / 8;
    // For example, 5 pixels at 24 bits take 15 bytes, remainder 3, so the stride becomes 16. A
    // negative width gives a remainder of zero or less and is not raised.
    int64_t remainder = bytes % 4;
    if (remainder > 0) bytes += 4 - remainder;
    return static_cast<int32_t>(static_cast<uint32_t>(bytes));
}

// ---- PictureLock -------------------------------------------------------------------

bool PictureLock::lockAnyDepth(HostPicture picture, RowOrder order) {
    if (!picture) return false;
    PictureDescription description{};
    host::lockPictureDescription(picture, &description);
    auto* block = description.kind == kPackedBitmapKind ? static_cast<uint8_t*>(os::globalLock(description.handle))
                                                        : nullptr;
    // Only the description is held at this point, so only that is undone. The members are written
    // once both steps have succeeded, and a failure leaves them as they were.
    if (!block) {
        host::unlockPictureDescription(picture);
        return false;
    }
    uint16_t bitCount;
    std::memcpy(&bitCount, block + kBitCountOffset, sizeof bitCount);
    description_ = description;
    picture_ = picture;
    order_ = order;
    bitsPerPixel_ = bitCount;
    width_ = description.width;
    height_ = description.height;
    rowBytes_ = PackedRowBytes(width_, bitsPerPixel_);
    firstRow_ = block + kBitmapHeaderBytes;
    // With 3 rows of 16 bytes the first visited row starts 32 bytes in, and view() then steps by
    // -16.
    if (order == RowOrder::TopRowFirst && height_ > 0) firstRow_ += static_cast<intptr_t>(rowBytes_) * (height_ - 1);
    return true;
}

void PictureLock::unlockPicture() {
    if (!picture_) return;
    os::globalUnlock(description_.handle);
    host::unlockPictureDescription(picture_);
    picture_ = nullptr;
    firstRow_ = nullptr;
    rowBytes_ = width_ = height_ = bitsPerPixel_ = 0;
}

bool PictureLock::lock(HostPicture picture, RowOrder order, OtherDepths others) {
    // lockAnyDepth overwrites the fields without releasing what they name, so an earlier lock has
    // to go first.
    unlock();
    if (!lockAnyDepth(picture, order)) return false;
    if (bitsPerPixel_ == kPixelDepth) return true;
    unlockPicture();
    if (others == OtherDepths::Refuse) return false;
    copy_ = CloneQVX(picture);
    // copy_ is already set here, so the unlock() below releases the clone whether it failed to
    // lock or came out at another depth.
    if (copy_ && lockAnyDepth(copy_, order) && bitsPerPixel_ == kPixelDepth) return true;
    unlock();
    return false;
}

void PictureLock::unlock() {
    unlockPicture();
    if (HostPicture copy = copy_) {
        copy_ = nullptr;
        host::unlockObject(copy);
    }
}

PixelView PictureLock::view() const {
    // Negated in unsigned arithmetic: a description with an absurd width can give a
    // stride of INT32_MIN, whose plain negation would be undefined.
    const uint32_t stride = static_cast<uint32_t>(rowBytes_);
    return PixelView{firstRow_, static_cast<int32_t>(order_ == RowOrder::TopRowFirst ? 0u - stride : stride), width_,
                     height_};
}

// ---- NewPicture --------------------------------------------------------------------

HostPicture NewHostPicture(int32_t width, int32_t height) { return host::newPicture(width, height, kPixelDepth); }

bool NewPicture::lockIfExact(int32_t width, int32_t height, RowOrder order) {
    // Callers write 32-bit words over exactly the size they asked for: a picture of
    // another depth or size would take them past its rows.
    if (!lock_.lockAnyDepth(picture_, order)) return false;
    if (lock_.bitsPerPixel_ == kPixelDepth && lock_.width_ == width && lock_.height_ == height) return true;
    lock_.unlockPicture();
    return false;
}

bool NewPicture::make(int32_t width, int32_t height, RowOrder order) {
    discard();
    picture_ = NewHostPicture(width, height);
    if (lockIfExact(width, height, order)) return true;
    discard();
    return false;
}

bool NewPicture::makeKeeping(int32_t width, int32_t height, RowOrder order) {
    discard();
    picture_ = NewHostPicture(width, height);
    // On failure picture_ stays set for release() to hand over, where make() discards it.
    return lockIfExact(width, height, order);
}

HostPicture NewPicture::release() {
    lock_.unlock();
    HostPicture picture = picture_;
    picture_ = nullptr;
    return picture;
}

void NewPicture::discard() {
    // release() unlocks the pixels before the reference goes back, and clears picture_ so that a
    // second discard does nothing.
    if (HostPicture picture = release()) host::unlockObject(picture);
}
