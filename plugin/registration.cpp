// The entry point and everything the plugin registers with the host, in the
// order the host sees it. Each table row names a declaration and its handler.
#include <cstddef>

#include "colour/blend.h"
#include "colour/curves.h"
#include "colour/invert_count_lookup.h"
#include "filters/colour_matrix.h"
#include "filters/convolution_class.h"
#include "filters/lut3d_class.h"
#include "filters/matrix_filter.h"
#include "filters/min_max.h"
#include "filters/sepia.h"
#include "pixels/clone.h"
#include "transforms/free_rotation.h"
#include "transforms/turns.h"
#include "plugin/host_services.h"
#include "plugin/records.h"
#include "serialise/binary_string.h"

namespace {

template <typename F>
void* fn(F* function) {
    return reinterpret_cast<void*>(function);
}

template <std::size_t N>
constexpr uint32_t countOf(const MethodDefinition (&)[N]) {
    return N;
}

// The overloaded curve methods, told apart by their parameter lists.
using IntegerCurve3 = bool(HostPicture, int32_t, int32_t, int32_t);
using IntegerCurve1 = bool(HostPicture, int32_t);
using DoubleCurve3 = bool(HostPicture, double, double, double);
using DoubleCurve1 = bool(HostPicture, double);

MethodDefinition gPictureMethods[] = {
    {fn<IntegerCurve3>(ChangeBrightnessAbsoluteQVX), nullptr, "ChangeBrightnessAbsoluteQVX(r as integer, g as integer, b as integer) as boolean"},
    {fn<DoubleCurve3>(ChangeBrightnessLinearQVX), nullptr, "ChangeBrightnessLinearQVX(r as double, g as double, b as double) as boolean"},
    {fn<IntegerCurve1>(ChangeBrightnessAbsoluteQVX), nullptr, "ChangeBrightnessAbsoluteQVX(x as integer) as boolean"},
    {fn<DoubleCurve1>(ChangeBrightnessLinearQVX), nullptr, "ChangeBrightnessLinearQVX(x as double) as boolean"},
    {fn(ChangeCustomQVX), nullptr, "ChangeCustomQVX(a as double, b as double) as boolean"},
    {fn<DoubleCurve1>(ChangeContrastQVX), nullptr, "ChangeContrastQVX(x as double) as boolean"},
    {fn<DoubleCurve3>(ChangeContrastQVX), nullptr, "ChangeContrastQVX(xr as double, xg as double, xb as double) as boolean"},
    {fn(InvertQVX), nullptr, "InvertQVX(left as integer,top as integer,width as integer,height as integer) as boolean"},
    {fn(Rotate90QVX), nullptr, "Rotate90QVX as picture"},
    {fn(Rotate180QVX), nullptr, "Rotate180QVX as picture"},
    {fn(Rotate270QVX), nullptr, "Rotate270QVX as picture"},
    {fn(RotateQVX), nullptr, "RotateQVX(angle as double,background as color) as picture"},
    {fn(VMirrorQVX), nullptr, "VMirrorQVX as picture"},
    {fn(HMirrorQVX), nullptr, "HMirrorQVX as picture"},
    {fn(CloneQVX), nullptr, "CloneQVX as picture"},
    {fn(BitmapQVX), nullptr, "BitmapQVX as picture"},
    {fn(CountColorQVX), nullptr, "CountColorQVX(col as color) as integer"},
    {fn(CountColorsQVX), nullptr, "CountColorsQVX(byref red as memoryblock, byref blue as memoryblock, byref green as memoryblock, byref count as integer)"},
    {fn(TransformColorsQVX), nullptr, "TransformColorsQVX(red as memoryblock, blue as memoryblock, green as memoryblock, byref count as integer)"},
    {fn(CombinePicturesQVX), nullptr, "CombinePicturesQVX(red as picture, blue as picture, green as picture) as boolean"},
    {fn(BlendQVX), nullptr, "BlendQVX(source as picture, sourcepercent as double, dest as picture, destpercent as double) as boolean"},
    {fn(BlendWithMaskQVX), nullptr, "BlendWithMaskQVX(source as picture, dest as picture, mask as picture) as boolean"},
    {fn(TintPictureQVX), nullptr, "TintPictureQVX(GreyBase as color, SepiaBase as color) as boolean"},
};

ClassDefinition gGraphicsExtension = {6, "graphics", 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, {}};
ClassDefinition gPictureExtension = {
    6, "Picture", 0, 0, 0, nullptr, nullptr, nullptr, 0, gPictureMethods, countOf(gPictureMethods), {}};

// Own classes registered before the extensions, in this order. Each class's
// definition, with its property and method tables, lives beside its handlers,
// which need the data offset the host writes into it.
ClassDefinition* const gLeadingClasses[] = {
    &gPictureSepiaClass,
    &gPictureConvolutionClass,
    &gPictureLut3DClass,
    &gPictureMatrixClass,
    &gPictureMatrix3DClass,
    nullptr,  // the list is closed by a null entry
};

// Global methods, in registration order.
MethodDefinition gGlobalMethods[] = {
    {fn(BinaryStringtoPictureQVX), nullptr, "BinaryStringtoPictureQVX(data as String) as Picture"},
    {fn(PicturetoBinaryStringQVX), nullptr, "PicturetoBinaryStringQVX(p as picture) as string"},
    {nullptr, nullptr, nullptr},  // the list is closed by an empty row
};

// Own classes registered after the global methods.
ClassDefinition* const gTrailingClasses[] = {
    &gPictureMinMaxClass,
    nullptr,  // the list is closed by a null entry
};

}  // namespace

extern "C" void REALPluginMain(host::Resolver resolver) {
    host::bind(resolver);
    host::registerPluginVersion(kPluginInterfaceVersion);
    host::enterMovies();
    for (ClassDefinition* const* c = gLeadingClasses; *c; ++c) host::registerClass(*c);
    host::registerClassExtension(&gGraphicsExtension);
    host::registerClassExtension(&gPictureExtension);
    for (MethodDefinition* m = gGlobalMethods; m->declaration; ++m) host::registerMethod(m);
    for (ClassDefinition* const* c = gTrailingClasses; *c; ++c) host::registerClass(*c);
}
