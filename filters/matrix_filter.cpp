// PictureMatrixQVX: a 5 x 5 integer neighbourhood filter over any selection of
// colour channels.
#include "filters/matrix_filter.h"

#include <cstddef>
#include <iterator>

#include "filters/filter_frame.h"
#include "filters/matrix_filter_kernels.h"
#include "plugin/instance.h"

namespace {

// Holds the state of one filter instance and exposes it to the host as properties, a
// two-dimensional Matrix accessor and run methods. Setters only store values; a run reads them all
// at once, packs them with the channel choice into a MatrixFilter and lets RunRegionFilter supply
// the views and bounds for ApplyMatrixFilter.
struct MatrixData {
    FilterFrame frame;
    int32_t displacement;
    // Applied after the displacement: a sum of 100 with displacement 10 and factor 0.5 gives 55.
    // The alignment puts it at offset 32 even where a double needs only 4 bytes.
    alignas(8) double scaleFactor;
    int32_t matrix[kMatrixEntries];
};

// The entries end at 40 + 25 x 4 = 140, which the 8-byte alignment rounds up to 144.
static_assert(sizeof(MatrixData) == 144, "PictureMatrixQVX declares 144 bytes");
static_assert(offsetof(MatrixData, displacement) == 24, "Displacement field");

MatrixData* Matrix(HostObject instance) { return InstanceData<MatrixData>(instance, gPictureMatrixClass); }

// At exactly 1.0 the kernels skip the multiplication; a factor of 0 would turn every selected
// channel to 0.
void MatrixConstructor(HostObject instance) { Matrix(instance)->scaleFactor = 1.0; }

// Registered both as the Close method and in the class record, so one instance can come through
// here more than once.
void MatrixClose(HostObject instance) { CloseFilterPictures(Matrix(instance)->frame.pictures); }

double GetScaleFactor(HostObject instance) { return Matrix(instance)->scaleFactor; }
void SetScaleFactor(HostObject instance, uint32_t, double value) { Matrix(instance)->scaleFactor = value; }

int32_t GetEntry(HostObject instance, int32_t x, int32_t y) {
    const int32_t* entry = SquareEntry(Matrix(instance)->matrix, kMatrixSide, x, y);
    // A missing entry reads as 0, just like a stored zero weight.
    return entry ? *entry : 0;
}

void SetEntry(HostObject instance, int32_t x, int32_t y, int32_t value) {
    // A write to a missing entry is dropped silently.
    if (int32_t* entry = SquareEntry(Matrix(instance)->matrix, kMatrixSide, x, y)) *entry = value;
}

bool RunChannels(HostObject instance, bool red, bool green, bool blue) {
    // The kernels require at least one selected channel.
    if (!red && !green && !blue) return false;  // before anything is locked or made
    MatrixData* data = Matrix(instance);
    return RunRegionFilter(data->frame, [&](PixelView source, PixelView destination, FilterBounds bounds) {
        // The weights are passed by pointer into the instance, not copied, so they must stay in
        // place until the kernel returns.
        ApplyMatrixFilter(source, destination, bounds,
                          MatrixFilter{data->matrix, data->displacement, data->scaleFactor, red, green, blue});
    });
}

bool MatrixRun(HostObject instance) { return RunChannels(instance, true, true, true); }

bool MatrixRunRGB(HostObject instance, uint32_t red, uint32_t green, uint32_t blue) {
    return RunChannels(instance, HostBoolean(red), HostBoolean(green), HostBoolean(blue));
}

PropertyDefinition gMatrixProperties[] = {
    SourcePictureProperty(),
    DestinationPictureProperty(),
    DirectProperty("Displacement", "Integer", offsetof(MatrixData, displacement)),
    AccessorProperty("ScaleFactor", "Double", HandlerAddress(GetScaleFactor), HandlerAddress(SetScaleFactor)),
    MaxXProperty(),
    MinXProperty(),
    MaxYProperty(),
    MinYProperty(),
};

MethodDefinition gMatrixMethods[] = {
    {HandlerAddress(MatrixClose), nullptr, "Close"},
    {HandlerAddress(MatrixRun), nullptr, "Run as boolean"},
    {HandlerAddress(MatrixRunRGB), nullptr, "RunRGB(red as boolean, green as boolean, blue as boolean) as boolean"},
    {HandlerAddress(GetEntry), HandlerAddress(SetEntry), "Matrix(x as integer, y as integer) as integer"},
};

}  // namespace

ClassDefinition gPictureMatrixClass = {
    kPluginInterfaceVersion, "PictureMatrixQVX", 0, sizeof(MatrixData), 0, HandlerAddress(MatrixConstructor),
    HandlerAddress(MatrixClose), gMatrixProperties, std::size(gMatrixProperties), gMatrixMethods,
    std::size(gMatrixMethods), {}};
