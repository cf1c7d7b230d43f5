#include "filters/filter_frame.h"

#include "plugin/host_services.h"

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

FilterRun::FilterRun(FilterPictures& pictures, FilterSizeCheck check) {
    // A source the kernels cannot walk is refused before a destination is made for it.
    if (!locks_.add(pictures.source)) return;
    if (!pictures.destination) pictures.destination = NewHostPicture(source().width(), source().height());
    if (!locks_.add(pictures.destination) ||
        (check == FilterSizeCheck::SameSize && !destination().sameSize(source()))) {
        locks_.unlockAll();
        return;
    }
    open_ = true;
}
