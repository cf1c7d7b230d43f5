#include "transforms/turns.h"

#include "pixels/clone.h"
#include "transforms/turns_kernels.h"

namespace {

// Locks the source, makes the new picture (width and height exchanged for a quarter
// turn), runs the routine from one into the other, and returns the new picture.
HostPicture TurnedCopy(HostPicture picture, PixelRoutine routine, bool exchangesSize) {
    Locked32Picture source;
    if (!source.lock(picture, false)) return nullptr;
    LockedPicture result{};
    result.width = exchangesSize ? source.record.height : source.record.width;
    result.height = exchangesSize ? source.record.width : source.record.height;
    if (!NewLockedPicture(result)) return nullptr;
    routine(ViewOf(source.record, false), ViewOf(result, false));
    HostPicture made = result.picture;
    UnlockPicture(result);
    return made;
}

}  // namespace

HostPicture Rotate90QVX(HostPicture picture) { return TurnedCopy(picture, Rotate90Pixels, true); }
HostPicture Rotate180QVX(HostPicture picture) { return TurnedCopy(picture, Rotate180Pixels, false); }
HostPicture Rotate270QVX(HostPicture picture) { return TurnedCopy(picture, Rotate270Pixels, true); }
HostPicture HMirrorQVX(HostPicture picture) { return TurnedCopy(picture, HMirrorPixels, false); }
HostPicture VMirrorQVX(HostPicture picture) { return TurnedCopy(picture, VMirrorPixels, false); }
