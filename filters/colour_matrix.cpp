// PictureMatrix3DQVX: an affine colour transform, one pixel at a time.
#include "filters/colour_matrix.h"

#include <cstddef>
#include <iterator>

#include "filters/colour_matrix_kernels.h"
#include "filters/filter_frame.h"
#include "plugin/instance.h"

namespace {

struct ColourMatrixData {
    FilterFrame frame;
    alignas(8) double matrix[kColourMatrixEntries];
};

// 24 bytes of frame and 25 doubles of 8 bytes make 224; a field added to either part breaks this
// sum.
static_assert(sizeof(ColourMatrixData) == 224, "PictureMatrix3DQVX declares 224 bytes");
static_assert(offsetof(ColourMatrixData, matrix) == 24, "the matrix follows the frame");

ColourMatrixData* Matrix3D(HostObject instance) {
    return InstanceData<ColourMatrixData>(instance, gPictureMatrix3DClass);
}

// Registered below both as the Close method and as a handler of the class itself, so anything
// added here must bear being run again on an instance already closed.
void ColourMatrixClose(HostObject instance) { CloseFilterPictures(Matrix3D(instance)->frame.pictures); }

double GetEntry(HostObject instance, int32_t x, int32_t y) {
    // A null entry reads as 0.0 here, and SetEntry drops the write without reporting it.
    const double* entry = SquareEntry(Matrix3D(instance)->matrix, kColourMatrixSide, x, y);
    return entry ? *entry : 0.0;
}

void SetEntry(HostObject instance, int32_t x, int32_t y, double value) {
    if (double* entry = SquareEntry(Matrix3D(instance)->matrix, kColourMatrixSide, x, y)) *entry = value;
}

bool ColourMatrixRun(HostObject instance) {
    ColourMatrixData* data = Matrix3D(instance);
    return RunRegionFilter(data->frame, [data](PixelView source, PixelView destination, FilterBounds bounds) {
        // The used entries are copied out of the instance before the pixel loop starts, so the
        // kernel works from its own fixed copy.
        ApplyColourMatrix(source, destination, bounds, ColourMatrixOf(data->matrix));
    });
}

// Each declaration text must agree with its handlers' parameters: the Matrix setter takes x and y
// like the getter, then the assigned double.
MethodDefinition gColourMatrixMethods[] = {
    {HandlerAddress(ColourMatrixClose), nullptr, "Close"},
    {HandlerAddress(ColourMatrixRun), nullptr, "Run as boolean"},
    {HandlerAddress(GetEntry), HandlerAddress(SetEntry), "Matrix(x as integer, y as integer) as double"},
};

}  // namespace

// Matrix3D reaches instance data through this definition, so the size given here must be that of
// the struct it returns.
ClassDefinition gPictureMatrix3DClass = {
    kPluginInterfaceVersion, "PictureMatrix3DQVX", 0, sizeof(ColourMatrixData), 0,
    HandlerAddress(ConstructWithZeroDefaults), HandlerAddress(ColourMatrixClose), gFilterFrameProperties,
    std::size(gFilterFrameProperties), gColourMatrixMethods, std::size(gColourMatrixMethods), {}};
