/*
 * Opens and closes the host pictures around a filter run, and supplies the property records that
 * map names to the leading fields of the instance data. BeginFilterRun locks the source, makes a
 * destination if none is held, locks that and checks both; each failure undoes the locks taken so
 * far. EndFilterRun drops only the locks, while the references stay in FilterPictures until
 * CloseFilterPictures releases them.
 */
#include "filters/filter_frame.h"

#include "plugin/host_services.h"

namespace {
constexpr int32_t kFilterDepth = 32;
constexpr bool kTopRowFirst = true;
}  // namespace

PropertyDefinition SourcePictureProperty() { return DirectProperty("SourcePicture", "Picture", kSourcePictureOffset); }
PropertyDefinition DestinationPictureProperty() {
    return DirectProperty("DestinationPicture", "Picture", kDestinationPictureOffset);
}
PropertyDefinition MinXProperty() { return DirectProperty("MinX", "Integer", kMinXOffset); }
PropertyDefinition MinYProperty() { return DirectProperty("MinY", "Integer", kMinYOffset); }
PropertyDefinition MaxXProperty() { return DirectProperty("MaxX", "Integer", kMaxXOffset); }
PropertyDefinition MaxYProperty() { return DirectProperty("MaxY", "Integer", kMaxYOffset); }

// Each record carries its own offset, so this order need not follow the fields: MaxX at 16 comes
// before MinX at 8.
PropertyDefinition gFilterFrameProperties[6] = {
    SourcePictureProperty(), DestinationPictureProperty(), MaxXProperty(),
    MinXProperty(),          MaxYProperty(),               MinYProperty(),
};

void ConstructWithZeroDefaults(HostObject) {}

void CloseFilterPictures(FilterPictures& pictures) {
    // Each field is cleared before its reference goes, so that nothing ever holds
    // a picture the host may already have freed.
    if (HostPicture source = pictures.source) {
        pictures.source = nullptr;
        host::unlockObject(source);
    }
    if (HostPicture destination = pictures.destination) {
        pictures.destination = nullptr;
        host::unlockObject(destination);
    }
}

bool BeginFilterRun(FilterPictures& pictures, FilterRun& run, FilterSizeCheck check) {
    // Cleared first, so that a return before the destination is locked leaves no stale record in a
    // reused run.
    run.destination = LockedPicture{};
    if (!LockPicture(run.source, pictures.source, kTopRowFirst)) return false;
    // Kernels walk 32-bit words; a source of another depth is refused before a
    // destination is made for it.
    if (run.source.bitsPerPixel != kFilterDepth) {
        UnlockPicture(run.source);
        return false;
    }
    // A null result is not tested here: the lock below refuses it.
    if (!pictures.destination)
        pictures.destination = host::newPicture(run.source.width, run.source.height, kFilterDepth);
    if (!LockPicture(run.destination, pictures.destination, kTopRowFirst)) {
        UnlockPicture(run.source);
        return false;
    }
    // Under SameSize a 640 x 480 source with a 640 x 479 destination is refused.
    bool sizesFit = check == FilterSizeCheck::CallerChecks ||
                    (run.destination.width == run.source.width && run.destination.height == run.source.height);
    // Both pictures are locked by now, so EndFilterRun undoes everything.
    if (run.destination.bitsPerPixel != kFilterDepth || !sizesFit) {
        EndFilterRun(run);
        return false;
    }
    return true;
}

void EndFilterRun(FilterRun& run) {
    UnlockPicture(run.destination);
    UnlockPicture(run.source);
}
