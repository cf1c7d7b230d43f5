/*
 * Forwards the plugin's requests to the host through functions found by name at run time. bind
 * stores the host's resolver, and it has to come before the rest, since the lookups go through
 * that one pointer. Most wrappers pass a static record and their arguments to call, which has
 * resolve fetch and keep the address, then invokes it with a signature built from the argument
 * types. Reading a string's bytes needs no entry point: it goes straight to the string object's
 * memory.
 */
#include "plugin/host_services.h"

#include <cstring>

namespace host {
namespace {

Resolver gResolver = nullptr;

// One cached address per entry point; only a non-null result is kept.
struct EntryPoint {
    const char* name;
    void* address;
};

// An address once found stays in the record, so a later bind with another resolver affects only
// entry points still unresolved. Before bind the result is null and nothing is recorded, so an
// early call does not spoil later ones.
void* resolve(EntryPoint& entry) {
    if (!entry.address && gResolver) entry.address = gResolver(entry.name);
    return entry.address;
}

// R and the deduced Args are the whole function type used for the call, with no prototype to check
// them against. Each wrapper must therefore pass arguments of exactly the width the host expects,
// which is why literals are spelled int32_t{0} rather than left to chance. R() is null or 0, and
// is also valid when R is void.
template <typename R, typename... Args>
R call(EntryPoint& entry, Args... args) {
    void* address = resolve(entry);
    if (!address) return R();
    return reinterpret_cast<R (*)(Args...)>(address)(args...);
}

EntryPoint gRegisterClass{"PluginRegisterClass", nullptr};
EntryPoint gRegisterClassExtension{"PluginRegisterClassExtension", nullptr};
EntryPoint gRegisterMethod{"PluginRegisterMethod", nullptr};
EntryPoint gEnterMovies{"REALenterMovies", nullptr};
EntryPoint gNewInstance{"PluginNewInstance", nullptr};
EntryPoint gNewPicture{"newPicture", nullptr};
EntryPoint gLockDescription{"lockPictureDescription", nullptr};
EntryPoint gUnlockDescription{"unlockPictureDescription", nullptr};
EntryPoint gGraphicsGetter{"pluginPictureGraphicsGetter", nullptr};
EntryPoint gGraphicsDC{"REALGraphicsDC", nullptr};
EntryPoint gDrawPicture{"drawPicturePrimitive", nullptr};
EntryPoint gBuildFromDIB{"REALBuildPictureFromDIB", nullptr};
EntryPoint gBuildFromGWorld{"REALBuildPictureFromGWorld", nullptr};
EntryPoint gLockObject{"REALLockObject", nullptr};
EntryPoint gUnlockObject{"REALUnlockObject", nullptr};
EntryPoint gBuildString{"REALBuildString", nullptr};
EntryPoint gSetStringEncoding{"REALSetStringEncoding", nullptr};
EntryPoint gNewMemoryBlock{"newMemoryBlock", nullptr};
EntryPoint gMemoryBlockPtr{"memoryBlockGetPtr", nullptr};
EntryPoint gPtrToMemoryBlock{"PtrToMemoryBlock", nullptr};
EntryPoint gMemoryBlockSize{"memoryBlockGetSize", nullptr};

}  // namespace

void bind(Resolver resolver) { gResolver = resolver; }
Resolver resolver() { return gResolver; }

// Keeps no record, so the name is looked up on each call; bind must already have supplied a
// resolver.
void registerPluginVersion(int version) {
    reinterpret_cast<void (*)(int)>(gResolver("RegisterPluginVersion"))(version);
}
void registerClass(ClassDefinition* definition) { call<void>(gRegisterClass, definition); }
void registerClassExtension(ClassDefinition* definition) { call<void>(gRegisterClassExtension, definition); }
// Uses the cached lookup but not call, so the host has to offer this entry point.
void registerMethod(MethodDefinition* definition) {
    reinterpret_cast<void (*)(MethodDefinition*)>(resolve(gRegisterMethod))(definition);
}
void enterMovies() { call<void>(gEnterMovies); }

HostObject newInstance(const char* className) { return call<HostObject>(gNewInstance, className); }
HostPicture newPicture(int32_t width, int32_t height, int32_t depth) {
    return call<HostPicture>(gNewPicture, width, height, depth);
}
void lockPictureDescription(HostPicture picture, PictureDescription* description) {
    call<int32_t>(gLockDescription, picture, description);
}
void unlockPictureDescription(HostPicture picture) { call<void>(gUnlockDescription, picture); }
HostGraphics pictureGraphics(HostPicture picture) { return call<HostGraphics>(gGraphicsGetter, picture); }
void* graphicsDC(HostGraphics graphics) { return call<void*>(gGraphicsDC, graphics); }
void drawPicture(void* deviceContext, HostPicture picture, const int16_t rect[4]) {
    call<void>(gDrawPicture, deviceContext, picture, rect, int32_t{0});
}
HostPicture buildPictureFromDIB(void* packedBitmap) {
    return call<HostPicture>(gBuildFromDIB, packedBitmap, int32_t{1});
}
// Widening from an unsigned byte leaves the upper three bytes of the slot 0: a flag of 255 travels
// as 0x000000FF.
HostPicture buildPictureFromGWorld(void* handle, uint8_t bypassOwnership) {
    return call<HostPicture>(gBuildFromGWorld, handle, int32_t{bypassOwnership});
}
void lockObject(HostObject object) { call<void>(gLockObject, object); }
void unlockObject(HostObject object) { call<void>(gUnlockObject, object); }
HostString buildString(const void* bytes, int32_t length) { return call<HostString>(gBuildString, bytes, length); }
void setStringEncoding(HostString string, uint32_t encoding) { call<void>(gSetStringEncoding, string, encoding); }
HostMemoryBlock newMemoryBlock(int32_t size) { return call<HostMemoryBlock>(gNewMemoryBlock, size); }
void* memoryBlockPtr(HostMemoryBlock block) { return call<void*>(gMemoryBlockPtr, block); }
HostMemoryBlock ptrToMemoryBlock(void* address) { return call<HostMemoryBlock>(gPtrToMemoryBlock, address); }
int32_t memoryBlockSize(HostMemoryBlock block) {
    // Not every host has it: a missing entry point means "size unknown", not 0.
    if (!resolve(gMemoryBlockSize)) return -1;
    return call<int32_t>(gMemoryBlockSize, block);
}

// The result points into the host's own buffer, so it is usable only while the string lives. With
// a length of 5 the text is buffer[1] to buffer[5]. A null buffer and a length of 0 or less both
// come back as the same empty result, so callers need test only bytes.
StringBytes stringBytes(HostString string) {
    if (!string) return {nullptr, 0};
    // The word at byte 4 points to a buffer whose text starts at its second byte;
    // the word at byte 12 is the length in bytes.
    const uint8_t* object = static_cast<const uint8_t*>(string);
    const uint8_t* buffer;
    int32_t length;
    // The pointer copied here is 4 bytes wide in the 32-bit build, so it covers bytes 4 to 7 of
    // the object.
    std::memcpy(&buffer, object + 4, sizeof buffer);
    std::memcpy(&length, object + 12, sizeof length);
    if (!buffer || length <= 0) return {nullptr, 0};
    return {buffer + 1, length};
}

}  // namespace host
