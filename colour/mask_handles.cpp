#include "colour/mask_handles.h"

#include "colour/mask_handles_kernels.h"
#include "colour/picture_locks.h"
#include "pixels/clone.h"
#include "platform/os.h"
#include "plugin/host_services.h"

namespace {

// A word of the picture's description, or -1 for no picture.
template <typename Field>
int32_t DescriptionWord(HostPicture picture, Field field) {
    if (!picture) return -1;
    PictureDescription description{};
    host::lockPictureDescription(picture, &description);
    int32_t word = field(description);
    host::unlockPictureDescription(picture);
    return word;
}

int32_t HandleWord(void* handle) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)); }

}  // namespace

HostPicture EmbededMaskQVX(HostPicture picture, uint32_t swap) {
    // Both pictures in memory order, the order new pictures are locked in.
    Locked32Picture source;
    if (!source.lock(picture, false)) return nullptr;
    LockedPicture target;
    target.width = source.record.width;
    target.height = source.record.height;
    if (!NewLockedPicture(target)) return nullptr;
    MaskToGrey(ViewOf(source.record, false), ViewOf(target, false), HostBoolean(swap));
    HostPicture grey = target.picture;
    UnlockPicture(target);
    return grey;
}

void SetEmbededMaskQVX(HostPicture picture, uint32_t swap, HostPicture mask) {
    if (!mask) return;
    LockedPicture target;
    if (!LockPicture32(target, picture, true)) return;
    Locked32Picture source;
    if (source.lock(mask, true)) {
        SetMaskFromRed(ViewOf(target, true), ViewOf(source.record, true), HostBoolean(swap));
        source.unlock();
    }
    UnlockPicture(target);
}

int32_t DataTypeQVX(HostPicture picture) {
    return DescriptionWord(picture, [](const PictureDescription& d) { return d.kind; });
}

int32_t DataHandleQVX(HostPicture picture) {
    return DescriptionWord(picture, [](const PictureDescription& d) { return HandleWord(d.handle); });
}

int32_t MakeHBITMAPQVX(HostPicture picture) {
    if (!picture) return 0;
    return DescriptionWord(picture, [](const PictureDescription& d) {
        return d.kind == kPackedBitmapKind ? HandleWord(os::deviceBitmapFromDib(d.handle)) : 0;
    });
}

HostPicture PicHandleQVX(HostPicture) { return nullptr; }
HostString PicHandleDataQVX(HostPicture) { return nullptr; }
