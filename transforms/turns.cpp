#include "transforms/turns.h"

#include "pixels/picture_lock.h"
#include "transforms/turns_kernels.h"

namespace {

// Locks the source, makes the new picture (width and height exchanged for a quarter
// turn), runs the routine from one into the other, and returns the new picture.
HostPicture TurnedCopy(HostPicture picture, PixelRoutine routine, bool exchangesSize) {
    PictureLock source;
    if (!source.lock(picture, RowOrder::MemoryOrder, OtherDepths::Copy)) return nullptr;
    const int32_t width = exchangesSize ? source.height() : source.width();
    const int32_t height = exchangesSize ? source.width() : source.height();
    NewPicture result;
    if (!result.make(width, height, RowOrder::MemoryOrder)) return nullptr;
    routine(source.view(), result.view());
    return result.release();
}

}  // namespace

HostPicture Rotate90QVX(HostPicture picture) { return TurnedCopy(picture, Rotate90Pixels, true); }
HostPicture Rotate180QVX(HostPicture picture) { return TurnedCopy(picture, Rotate180Pixels, false); }
HostPicture Rotate270QVX(HostPicture picture) { return TurnedCopy(picture, Rotate270Pixels, true); }
HostPicture HMirrorQVX(HostPicture picture) { return TurnedCopy(picture, HMirrorPixels, false); }
HostPicture VMirrorQVX(HostPicture picture) { return TurnedCopy(picture, VMirrorPixels, false); }
