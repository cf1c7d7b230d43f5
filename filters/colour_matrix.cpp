// PictureMatrix3DQVX: an affine colour transform, one pixel at a time.
#include "filters/colour_matrix.h"

#include <cstddef>
#include <iterator>

#include "filters/channel.h"
#include "filters/filter_frame.h"
#include "plugin/instance.h"

// ---- Kernel --------------------------------------------------------------------------

namespace {
constexpr int kOffsetIndex = 3;  // the column of input offsets and the row of output offsets
}  // namespace

ColourMatrix ColourMatrixOf(const double* entries) {
    ColourMatrix m;
    for (int c = 0; c < 3; ++c) {
        for (int input = 0; input < 3; ++input) m.weight[c][input] = entries[c * kColourMatrixSide + input];
        m.inputOffset[c] = entries[c * kColourMatrixSide + kOffsetIndex];
        m.outputOffset[c] = entries[kOffsetIndex * kColourMatrixSide + c];
    }
    return m;
}

void ColourMatrix_ref(PixelView source, PixelView destination, FilterBounds bounds, const ColourMatrix& m) {
    MapRegionPixels(source, destination, bounds, [&m](uint32_t pixel) {
        double red = RedOf(pixel) + m.inputOffset[0];
        double green = GreenOf(pixel) + m.inputOffset[1];
        double blue = BlueOf(pixel) + m.inputOffset[2];
        uint32_t channel[3];
        for (int c = 0; c < 3; ++c) {
            double sum = m.weight[c][1] * green + m.weight[c][0] * red;
            sum = sum + m.weight[c][2] * blue;
            sum = sum + m.outputOffset[c];
            channel[c] = ChannelFromDouble(sum);
        }
        return PixelOf(channel[0], channel[1], channel[2]);
    });
}

// ---- Instance data and handlers ------------------------------------------------------

namespace {

struct ColourMatrixData {
    FilterFrame frame;
    alignas(8) double matrix[kColourMatrixEntries];
};

static_assert(sizeof(ColourMatrixData) == 224, "PictureMatrix3DQVX declares 224 bytes");
static_assert(offsetof(ColourMatrixData, matrix) == 24, "the matrix follows the frame");

ColourMatrixData* Matrix3D(HostObject instance) {
    return InstanceData<ColourMatrixData>(instance, gPictureMatrix3DClass);
}

void ColourMatrixClose(HostObject instance) { CloseFilterPictures(Matrix3D(instance)->frame.pictures); }

double GetEntry(HostObject instance, int32_t x, int32_t y) {
    const double* entry = SquareEntry(Matrix3D(instance)->matrix, kColourMatrixSide, x, y);
    return entry ? *entry : 0.0;
}

void SetEntry(HostObject instance, int32_t x, int32_t y, double value) {
    if (double* entry = SquareEntry(Matrix3D(instance)->matrix, kColourMatrixSide, x, y)) *entry = value;
}

bool ColourMatrixRun(HostObject instance) {
    ColourMatrixData* data = Matrix3D(instance);
    return RunRegionFilter(data->frame, [data](PixelView source, PixelView destination, FilterBounds bounds) {
        ColourMatrix_ref(source, destination, bounds, ColourMatrixOf(data->matrix));
    });
}

MethodDefinition gColourMatrixMethods[] = {
    {HandlerAddress(ColourMatrixClose), nullptr, "Close"},
    {HandlerAddress(ColourMatrixRun), nullptr, "Run as boolean"},
    {HandlerAddress(GetEntry), HandlerAddress(SetEntry), "Matrix(x as integer, y as integer) as double"},
};

}  // namespace

ClassDefinition gPictureMatrix3DClass = {
    kPluginInterfaceVersion, "PictureMatrix3DQVX", 0, sizeof(ColourMatrixData), 0,
    HandlerAddress(ConstructWithZeroDefaults), HandlerAddress(ColourMatrixClose), gFilterFrameProperties,
    std::size(gFilterFrameProperties), gColourMatrixMethods, std::size(gColourMatrixMethods), {}};
