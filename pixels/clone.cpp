#include "pixels/clone.h"

#include "pixels/picture_lock.h"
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
    // Locked at its own depth while the clone is drawn, so that only a picture whose
    // pixels can be reached is cloned.
    PictureLock lock;
    if (!lock.lockAnyDepth(picture, RowOrder::MemoryOrder)) return nullptr;
    if (lock.bitsPerPixel_ != 32) return CloneQVX(picture);
    host::lockObject(picture);
    return picture;
}
