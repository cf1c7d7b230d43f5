// The entry point and everything the plugin registers with the host, in the
// order the host sees it. Each table row names a declaration and its handler.
#include <iterator>

#include "colour/blend.h"
#include "colour/curves.h"
#include "colour/invert_count_lookup.h"
#include "colour/mask_handles.h"
#include "filters/colour_matrix.h"
#include "filters/convolution.h"
#include "filters/lut3d.h"
#include "filters/matrix_filter.h"
#include "filters/min_max.h"
#include "filters/sepia.h"
#include "palette/palette.h"
#include "pixels/clone.h"
#include "transforms/free_rotation.h"
#include "transforms/turns.h"
#include "plugin/host_services.h"
#include "interface/records.h"
#include "serialise/binary_string.h"
#include "sources/quicktime.h"
#include "sources/screen_capture.h"

namespace {

// Each row pairs a handler, an optional second handler for assignment (present only for PaletteQVX
// and EmbededMaskQVX) and the declaration the host is given. The declaration is plain text that
// the compiler cannot check against the handler, so a changed parameter must be changed in both
// places. A name may occur twice with different parameters: ChangeBrightnessAbsoluteQVX takes
// three integers in one row and a single one in another, each with its own handler.
// CountColorsQVX, TransformColorsQVX and CombinePicturesQVX declare their parameters in the order
// red, blue, green. No empty row closes this table, because its length travels beside it.
MethodDefinition gPictureMethods[] = {
    {HandlerAddress(ChangeBrightnessAbsoluteRGBQVX), nullptr, "ChangeBrightnessAbsoluteQVX(r as integer, g as integer, b as integer) as boolean"},
    {HandlerAddress(ChangeBrightnessLinearRGBQVX), nullptr, "ChangeBrightnessLinearQVX(r as double, g as double, b as double) as boolean"},
    {HandlerAddress(ChangeBrightnessAbsoluteQVX), nullptr, "ChangeBrightnessAbsoluteQVX(x as integer) as boolean"},
    {HandlerAddress(ChangeBrightnessLinearQVX), nullptr, "ChangeBrightnessLinearQVX(x as double) as boolean"},
    {HandlerAddress(ChangeCustomQVX), nullptr, "ChangeCustomQVX(a as double, b as double) as boolean"},
    {HandlerAddress(ChangeContrastQVX), nullptr, "ChangeContrastQVX(x as double) as boolean"},
    {HandlerAddress(ChangeContrastRGBQVX), nullptr, "ChangeContrastQVX(xr as double, xg as double, xb as double) as boolean"},
    {HandlerAddress(PicturePaletteQVX), HandlerAddress(SetPicturePaletteQVX), "PaletteQVX as PaletteQVX"},
    {HandlerAddress(DataTypeQVX), nullptr, "DataTypeQVX as integer"},
    {HandlerAddress(DataHandleQVX), nullptr, "DataHandleQVX as integer"},
    {HandlerAddress(MakeHBITMAPQVX), nullptr, "MakeHBITMAPQVX as integer"},
    {HandlerAddress(InvertQVX), nullptr, "InvertQVX(left as integer,top as integer,width as integer,height as integer) as boolean"},
    {HandlerAddress(Rotate90QVX), nullptr, "Rotate90QVX as picture"},
    {HandlerAddress(Rotate180QVX), nullptr, "Rotate180QVX as picture"},
    {HandlerAddress(Rotate270QVX), nullptr, "Rotate270QVX as picture"},
    {HandlerAddress(RotateQVX), nullptr, "RotateQVX(angle as double,background as color) as picture"},
    {HandlerAddress(VMirrorQVX), nullptr, "VMirrorQVX as picture"},
    {HandlerAddress(HMirrorQVX), nullptr, "HMirrorQVX as picture"},
    {HandlerAddress(CloneQVX), nullptr, "CloneQVX as picture"},
    {HandlerAddress(BitmapQVX), nullptr, "BitmapQVX as picture"},
    {HandlerAddress(EmbededMaskQVX), HandlerAddress(SetEmbededMaskQVX), "EmbededMaskQVX(swap as boolean) as picture"},
    {HandlerAddress(PicHandleQVX), nullptr, "PicHandleQVX as picture"},
    {HandlerAddress(PicHandleDataQVX), nullptr, "PicHandleDataQVX as string"},
    {HandlerAddress(CountColorQVX), nullptr, "CountColorQVX(col as color) as integer"},
    {HandlerAddress(CountColorsQVX), nullptr, "CountColorsQVX(byref red as memoryblock, byref blue as memoryblock, byref green as memoryblock, byref count as integer)"},
    {HandlerAddress(TransformColorsQVX), nullptr, "TransformColorsQVX(red as memoryblock, blue as memoryblock, green as memoryblock, byref count as integer)"},
    {HandlerAddress(CombinePicturesQVX), nullptr, "CombinePicturesQVX(red as picture, blue as picture, green as picture) as boolean"},
    {HandlerAddress(BlendQVX), nullptr, "BlendQVX(source as picture, sourcepercent as double, dest as picture, destpercent as double) as boolean"},
    {HandlerAddress(BlendWithMaskQVX), nullptr, "BlendWithMaskQVX(source as picture, dest as picture, mask as picture) as boolean"},
    {HandlerAddress(TintPictureQVX), nullptr, "TintPictureQVX(GreyBase as color, SepiaBase as color) as boolean"},
};

// A row added here is counted by std::size in the definition that follows, so no number needs
// changing by hand.
MethodDefinition gGraphicsMethods[] = {
    {HandlerAddress(PaintDesktopQVX), nullptr, "PaintDesktopQVX"},
};

// The name selects the host class that receives the methods. The count comes from the array
// itself, here 1, so the table has to stay a true array defined above this point; std::size does
// not accept a bare pointer.
ClassDefinition gGraphicsExtension = {
    6, "graphics", 0, 0, 0, nullptr, nullptr, nullptr, 0, gGraphicsMethods, std::size(gGraphicsMethods), {}};
// Built like the graphics extension, with a count of 30 from the table above. An empty closing row
// added to that table would be counted as a method too.
ClassDefinition gPictureExtension = {
    6, "Picture", 0, 0, 0, nullptr, nullptr, nullptr, 0, gPictureMethods, std::size(gPictureMethods), {}};

// Own classes registered before the extensions, in this order. Each class's
// definition, with its property and method tables, lives beside its handlers,
// which need the data offset the host writes into it.
ClassDefinition* const gLeadingClasses[] = {
    &gPictureSepiaClass,
    &gPictureConvolutionClass,
    &gPictureLut3DClass,
    &gPaletteClass,
    &gPictureMatrixClass,
    &gPictureMatrix3DClass,
    nullptr,  // the list is closed by a null entry
};

// Global methods, in registration order.
MethodDefinition gGlobalMethods[] = {
    {HandlerAddress(BuildPictureWithPicHandleDataQVX), nullptr, "BuildPictureWithPicHandleDataQVX(data as string) as picture"},
    {HandlerAddress(BuildPictureWithGWorldHandleQVX), nullptr, "BuildPictureWithGWorldHandleQVX(handle as integer, ByPassOwernerShip as boolean) as picture"},
    {HandlerAddress(GetScreenshotEnabledQVX), nullptr, "GetScreenshotEnabledQVX as boolean"},
    {HandlerAddress(SetScreenshotEnabledQVX), nullptr, "SetScreenshotEnabledQVX(b as boolean)"},
    {HandlerAddress(ScreenshotDisplayQVX), nullptr, "ScreenshotDisplayQVX(index as integer) as picture"},
    {HandlerAddress(ScreenshotQVX), nullptr, "ScreenshotQVX as picture"},
    {HandlerAddress(ScreenshotRectQVX), nullptr, "ScreenshotRectQVX(left as integer, top as integer, width as integer, height as integer) as picture"},
    {HandlerAddress(NewGrayPaletteQVX), nullptr, "NewGrayPaletteQVX as PaletteQVX"},
    {HandlerAddress(NewWebPaletteQVX), nullptr, "NewWebPaletteQVX as PaletteQVX"},
    {HandlerAddress(NewRedPaletteQVX), nullptr, "NewRedPaletteQVX as PaletteQVX"},
    {HandlerAddress(NewGreenPaletteQVX), nullptr, "NewGreenPaletteQVX as PaletteQVX"},
    {HandlerAddress(NewBluePaletteQVX), nullptr, "NewBluePaletteQVX as PaletteQVX"},
    {HandlerAddress(NewSystemPaletteQVX), nullptr, "NewSystemPaletteQVX as PaletteQVX"},
    {HandlerAddress(NewWindowsPaletteQVX), nullptr, "NewWindowsPaletteQVX as PaletteQVX"},
    {HandlerAddress(NewPalmPaletteQVX), nullptr, "NewPalmPaletteQVX as PaletteQVX"},
    {HandlerAddress(NewPaletteQVX), nullptr, "NewPaletteQVX(count as integer) as PaletteQVX"},
    {HandlerAddress(BinaryStringtoPictureQVX), nullptr, "BinaryStringtoPictureQVX(data as String) as Picture"},
    {HandlerAddress(PicturetoBinaryStringQVX), nullptr, "PicturetoBinaryStringQVX(p as picture) as string"},
    {nullptr, nullptr, nullptr},  // the list is closed by an empty row
};

// Own classes registered after the global methods.
ClassDefinition* const gTrailingClasses[] = {
    &gPictureMinMaxClass,
    nullptr,  // the list is closed by a null entry
};

}  // namespace

// C linkage keeps the exported name undecorated, so the host can find it by name. The tables
// passed on from here have static storage, so their addresses stay valid after the function
// returns.
extern "C" void REALPluginMain(host::Resolver resolver) {
    // Has to come first: the calls below find the host's entry points through this resolver.
    host::bind(resolver);
    // The host must offer this entry point, whereas a missing one for the class calls below merely
    // leaves them without effect.
    host::registerPluginVersion(kPluginInterfaceVersion);
    // On a host without this entry point the call does nothing and registration carries on.
    host::enterMovies();
    // The null entry is tested before the call, so it ends the walk and is never registered. With
    // six classes listed, the seventh test stops the loop. A null placed earlier would silently
    // drop the classes after it, and without the closing one the loop would run past the array.
    // gPaletteClass goes in here, ahead of the Picture extension and the global methods, whose
    // declarations use PaletteQVX as a type.
    for (ClassDefinition* const* c = gLeadingClasses; *c; ++c) host::registerClass(*c);
    // Extensions go through their own call because they add methods to a class the host already
    // has.
    host::registerClassExtension(&gGraphicsExtension);
    host::registerClassExtension(&gPictureExtension);
    // The walk stops at the first row with a null declaration, whatever its handler holds, so new
    // rows belong above the empty one. As the table stands, 18 methods are registered and the
    // nineteenth row ends the loop.
    for (MethodDefinition* m = gGlobalMethods; m->declaration; ++m) host::registerMethod(m);
    // Follows the same null-terminated walk as the leading classes. Moving a class between the two
    // lists changes its place relative to the extensions and global methods.
    for (ClassDefinition* const* c = gTrailingClasses; *c; ++c) host::registerClass(*c);
}
