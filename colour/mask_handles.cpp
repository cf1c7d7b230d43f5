/*
 * Reads and writes the mask in the spare byte of a picture's pixels, and returns words taken from
 * a picture's description. The mask functions lock their pictures and leave the pixel work to
 * MaskToGrey and SetMaskFromRed. The description functions go through DescriptionWord, each
 * passing a small function that picks its word.
 */
#include "colour/mask_handles.h"

#include "colour/mask_handles_kernels.h"
#include "pixels/picture_lock.h"
#include "platform/os.h"
#include "plugin/host_services.h"

namespace {

// A word of the picture's description, or -1 for no picture.
template <typename Field>
int32_t DescriptionWord(HostPicture picture, Field field) {
    if (!picture) return -1;
    PictureDescription description{};
    host::lockPictureDescription(picture, &description);
    // Runs while the description is still locked, so MakeHBITMAPQVX converts the bitmap before the
    // unlock.
    int32_t word = field(description);
    host::unlockPictureDescription(picture);
    return word;
}

// Keeps the low 32 bits of the handle.
int32_t HandleWord(void* handle) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)); }

}  // namespace

HostPicture EmbededMaskQVX(HostPicture picture, uint32_t swap) {
    // Both pictures in memory order, the order new pictures are locked in.
    PictureLock source;
    if (!source.lock(picture, RowOrder::MemoryOrder, OtherDepths::Copy)) return nullptr;
    NewPicture grey;
    if (!grey.make(source.width(), source.height(), RowOrder::MemoryOrder)) return nullptr;
    MaskToGrey(source.view(), grey.view(), HostBoolean(swap));
    return grey.release();
}

void SetEmbededMaskQVX(HostPicture picture, uint32_t swap, HostPicture mask) {
    if (!mask) return;
    PictureLocks<2> locks(RowOrder::TopRowFirst);
    // A failed first lock ends the test, so the mask is not locked in vain.
    if (!locks.add(picture) || !locks.add(mask, OtherDepths::Copy)) return;
    SetMaskFromRed(locks.view(0), locks.view(1), HostBoolean(swap));
}

int32_t DataTypeQVX(HostPicture picture) {
    return DescriptionWord(picture, [](const PictureDescription& d) { return d.kind; });
}

int32_t DataHandleQVX(HostPicture picture) {
    return DescriptionWord(picture, [](const PictureDescription& d) { return HandleWord(d.handle); });
}

int32_t MakeHBITMAPQVX(HostPicture picture) {
    // Tested here because DescriptionWord would answer -1, while this function reports failure as
    // 0.
    if (!picture) return 0;
    return DescriptionWord(picture, [](const PictureDescription& d) {
        return d.kind == kPackedBitmapKind ? HandleWord(os::deviceBitmapFromDib(d.handle)) : 0;
    });
}

HostPicture PicHandleQVX(HostPicture) { return nullptr; }
HostString PicHandleDataQVX(HostPicture) { return nullptr; }
