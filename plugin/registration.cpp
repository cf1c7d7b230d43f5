// The entry point and everything the plugin registers with the host, in the
// order the host sees it. Each table row names a declaration and its handler.
#include <cstddef>

#include "filters/min_max.h"
#include "pixels/clone.h"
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

MethodDefinition gPictureMethods[] = {
    {fn(CloneQVX), nullptr, "CloneQVX as picture"},
    {fn(BitmapQVX), nullptr, "BitmapQVX as picture"},
};

ClassDefinition gGraphicsExtension = {6, "graphics", 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, {}};
ClassDefinition gPictureExtension = {
    6, "Picture", 0, 0, 0, nullptr, nullptr, nullptr, 0, gPictureMethods, countOf(gPictureMethods), {}};

// Own classes registered before the extensions, in this order. Each class's
// definition, with its property and method tables, lives beside its handlers,
// which need the data offset the host writes into it.
ClassDefinition* const gLeadingClasses[] = {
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
