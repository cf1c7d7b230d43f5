/*
 * Brings pictures to 32 bits by having the host draw them into a new 32-bit picture. BitmapQVX and
 * Locked32Picture first lock the source to learn its depth, so a picture that is no packed bitmap
 * fails there instead of being cloned. Locked32Picture then holds its lock, on the source or on
 * its own copy, until unlock().
 */
#include "pixels/clone.h"

#include "pixels/locked_picture.h"
#include "plugin/host_services.h"

HostPicture CloneQVX(HostPicture picture) {
    if (!picture) return nullptr;
    PictureDescription description{};
    host::lockPictureDescription(picture, &description);
    HostPicture clone = host::newPicture(description.width, description.height, 32);
    if (clone) {
        if (HostGraphics graphics = host::pictureGraphics(clone)) {
            void* deviceContext = host::graphicsDC(graphics);
            // Top, left, bottom, right: the height comes before the width.
            const int16_t rect[4] = {0, 0, static_cast<int16_t>(description.height),
                                     static_cast<int16_t>(description.width)};
            host::drawPicture(deviceContext, picture, rect);
        }
    }
    host::unlockPictureDescription(picture);
    return clone;
}

HostPicture BitmapQVX(HostPicture picture) {
    LockedPicture record;
    if (!LockPicture(record, picture, false)) return nullptr;
    HostPicture result;
    if (record.bitsPerPixel == 32) {
        host::lockObject(picture);
        result = picture;
    } else {
        result = CloneQVX(picture);
    }
    UnlockPicture(record);
    return result;
}

bool Locked32Picture::lock(HostPicture picture, bool topRowFirst) {
    if (!LockPicture(record, picture, topRowFirst)) return false;
    if (record.bitsPerPixel == 32) return true;
    UnlockPicture(record);
    copy_ = CloneQVX(picture);
    if (copy_ && LockPicture(record, copy_, topRowFirst) && record.bitsPerPixel == 32) return true;
    // Serves all three failures: UnlockPicture skips a record whose picture is null, and a null
    // copy_ is not released.
    unlock();
    return false;
}

void Locked32Picture::unlock() {
    UnlockPicture(record);
    if (copy_) host::unlockObject(copy_);
    copy_ = nullptr;
}
