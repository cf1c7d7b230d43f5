// What the filter classes share: the leading fields of their instance data, the
// property records for them, the release of their pictures (Close and the
// destructor), and the opening and closing steps of every run.
//
// A run method goes:
//     FilterRun run(data->frame.pictures);
//     if (!run) return false;
//     FilterBounds bounds = ClipFilterRegion(data->frame.region, run);
//     ...kernel over run.sourceView(), run.destinationView(), bounds...
//     return true;
// or, for the classes with a working region, RunRegionFilter does exactly that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/filter_bounds.h"
#include "pixels/picture_lock.h"
#include "interface/records.h"

// The two pictures at the start of every filter's instance data. Each non-null
// field holds one reference to its picture.
struct FilterPictures {
    HostPicture source;       // SourcePicture: what a run reads
    HostPicture destination;  // DestinationPicture: what a run writes
};

// The working region as the host program sets it: MinX, MinY inclusive, MaxX,
// MaxY exclusive, rows counted from the top.
struct FilterRegion {
    int32_t minX, minY, maxX, maxY;
};

// The leading fields of the filters with a working region (all but the
// convolution, which has only the pictures).
struct FilterFrame {
    FilterPictures pictures;
    FilterRegion region;
};

constexpr uint32_t kSourcePictureOffset = 0;
constexpr uint32_t kDestinationPictureOffset = 4;
constexpr uint32_t kMinXOffset = 8;
constexpr uint32_t kMinYOffset = 12;
constexpr uint32_t kMaxXOffset = 16;
constexpr uint32_t kMaxYOffset = 20;
constexpr uint32_t kFilterFrameBytes = 24;

static_assert(offsetof(FilterFrame, pictures) == kSourcePictureOffset &&
              offsetof(FilterPictures, destination) == kDestinationPictureOffset, "picture fields");
static_assert(offsetof(FilterFrame, region) + offsetof(FilterRegion, minX) == kMinXOffset &&
              offsetof(FilterFrame, region) + offsetof(FilterRegion, minY) == kMinYOffset &&
              offsetof(FilterFrame, region) + offsetof(FilterRegion, maxX) == kMaxXOffset &&
              offsetof(FilterFrame, region) + offsetof(FilterRegion, maxY) == kMaxYOffset, "region fields");
static_assert(sizeof(FilterFrame) == kFilterFrameBytes, "the frame is six words");

// ---- Registration records -----------------------------------------------------------

PropertyDefinition SourcePictureProperty();
PropertyDefinition DestinationPictureProperty();
PropertyDefinition MinXProperty();
PropertyDefinition MinYProperty();
PropertyDefinition MaxXProperty();
PropertyDefinition MaxYProperty();

// The six frame properties in the order the region classes register them:
// SourcePicture, DestinationPicture, MaxX, MinX, MaxY, MinY. A class with no
// properties of its own points its definition at this table.
extern PropertyDefinition gFilterFrameProperties[6];

// ---- Constructor and Close ---------------------------------------------------------

// The constructor of a class whose fields all start at zero or null: the host
// hands over zero-filled instance data, so there is nothing to set.
void ConstructWithZeroDefaults(HostObject instance);

// Close, which is also the destructor: releases the source's reference, then the
// destination's, each only if held, and leaves both fields null. A second call
// releases nothing.
void CloseFilterPictures(FilterPictures& pictures);

// ---- Indexed accessors --------------------------------------------------------------

// Entry (x, y) of a square table stored row by row, x fastest; null when x or y,
// compared as an unsigned number (so negative ones too), is not below `side`.
// Accessors read such entries as 0 and ignore writes to them.
template <typename T>
T* SquareEntry(T* entries, uint32_t side, int32_t x, int32_t y) {
    uint32_t column = static_cast<uint32_t>(x), row = static_cast<uint32_t>(y);
    return column < side && row < side ? entries + row * side + column : nullptr;
}

// ---- Runs --------------------------------------------------------------------------

enum class FilterSizeCheck {
    SameSize,    // the destination must have the source's width and height
    CallerChecks  // the caller compares the sizes itself (the convolution)
};

// The pictures of one run, both locked top row first; released (the destination,
// then the source) when the run goes out of scope.
//
// The opening steps fail, with nothing left locked, when: SourcePicture is null;
// the source cannot be locked or is not 32 bits per pixel; there is no
// destination and the host makes none; the destination cannot be locked or is
// not 32 bits per pixel; or (SameSize) the sizes differ. A destination made here
// (when DestinationPicture was null) is stored in pictures.destination with the
// host's reference and stays there on every path.
class FilterRun {
public:
    explicit FilterRun(FilterPictures& pictures, FilterSizeCheck check = FilterSizeCheck::SameSize);

    // True when both pictures are locked.
    explicit operator bool() const { return open_; }
    const PictureLock& source() const { return locks_[0]; }
    const PictureLock& destination() const { return locks_[1]; }
    PixelView sourceView() const { return locks_.view(0); }
    PixelView destinationView() const { return locks_.view(1); }

private:
    PictureLocks<2> locks_{RowOrder::TopRowFirst};
    bool open_ = false;
};

// The working region clipped to the run's source.
inline FilterBounds ClipFilterRegion(const FilterRegion& region, const FilterRun& run) {
    return ClipFilterBounds(region.minX, region.minY, region.maxX, region.maxY, run.source().width(),
                            run.source().height());
}

// A whole run of a region class: opening steps, kernel(sourceView,
// destinationView, bounds) over the clipped region, closing steps. The result is
// true once the opening steps succeed, even for an empty region.
template <typename Kernel>
bool RunRegionFilter(FilterFrame& frame, Kernel&& kernel) {
    FilterRun run(frame.pictures, FilterSizeCheck::SameSize);
    if (!run) return false;
    kernel(run.sourceView(), run.destinationView(), ClipFilterRegion(frame.region, run));
    return true;
}
