/*
 * Maps a picture's pixels through a three-dimensional table of doubles that the host program fills
 * entry by entry. Table reads and writes go straight to the instance data, and a run hands that
 * same table to the kernel with both locked pictures and the clipped region. Close drops the
 * pictures but leaves the table as it was.
 */
#include "filters/lut3d.h"

#include <cstddef>
#include <iterator>

#include "filters/filter_frame.h"
#include "filters/lut3d_kernels.h"
#include "plugin/instance.h"

namespace {

struct Lut3DData {
    FilterFrame frame;
    alignas(8) double table[kLut3DElements];
};

static_assert(offsetof(Lut3DData, table) == kFilterFrameBytes, "the table follows the frame");
// 24 frame bytes plus 14739 doubles (17 x 17 x 17 x 3) of 8 bytes each.
static_assert(sizeof(Lut3DData) == 117936, "PictureLut3DQVX declares 117936 bytes");

Lut3DData* Lut3D(HostObject instance) { return InstanceData<Lut3DData>(instance, gPictureLut3DClass); }

void Lut3DClose(HostObject instance) { CloseFilterPictures(Lut3D(instance)->frame.pictures); }

// Indexes compared as unsigned numbers, so negative ones are out of range too.
bool InTable(int32_t r, int32_t g, int32_t b, int32_t x) {
    return static_cast<uint32_t>(r) < kLut3DPoints && static_cast<uint32_t>(g) < kLut3DPoints &&
           static_cast<uint32_t>(b) < kLut3DPoints && static_cast<uint32_t>(x) < 3;
}

double Lut3DTable(HostObject instance, int32_t r, int32_t g, int32_t b, int32_t x) {
    // The range test comes first, so a bad index never forms an address; it reads as 0.0.
    return InTable(r, g, b, x) ? Lut3D(instance)->table[Lut3DIndex(r, g, b, x)] : 0.0;
}

void Lut3DSetTable(HostObject instance, int32_t r, int32_t g, int32_t b, int32_t x, double value) {
    if (InTable(r, g, b, x)) Lut3D(instance)->table[Lut3DIndex(r, g, b, x)] = value;
}

bool Lut3DRun(HostObject instance) {
    Lut3DData* data = Lut3D(instance);
    // The kernel is called before RunRegionFilter returns, so capturing the bare pointer is
    // enough. If the pictures cannot be opened, the result is false and the table goes unread.
    return RunRegionFilter(data->frame, [data](PixelView source, PixelView destination, FilterBounds bounds) {
        MapThroughLut3D(source, destination, bounds, data->table);
    });
}

MethodDefinition gLut3DMethods[] = {
    {HandlerAddress(Lut3DClose), nullptr, "Close"},
    {HandlerAddress(Lut3DRun), nullptr, "Run as boolean"},
    {HandlerAddress(Lut3DTable), HandlerAddress(Lut3DSetTable),
     "Table(r as integer, g as integer, b as integer, x as integer) as double"},
};

}  // namespace

// The table starts at 0.0 everywhere, as the host hands over zero-filled data.
ClassDefinition gPictureLut3DClass = {
    kPluginInterfaceVersion, "PictureLut3DQVX", 0, sizeof(Lut3DData), 0, HandlerAddress(ConstructWithZeroDefaults),
    HandlerAddress(Lut3DClose), gFilterFrameProperties, std::size(gFilterFrameProperties), gLut3DMethods,
    std::size(gLut3DMethods), {}};
