// The entry points the plugin resolves by name: plain cdecl functions over the
// host's objects, each counted, and the resolver that hands them out.
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/internal.h"
#include "platform/os.h"

namespace subhost::detail {
namespace {

// A version that arrives while nothing is registering is counted and then dropped without a
// report; the class, extension and method calls below report a problem in the same case.
void RegisterPluginVersion(int32_t version) {
    countCall("RegisterPluginVersion");
    if (gRegistering) gRegistering->events.push_back({RegistrationEvent::Version, version, nullptr, nullptr});
}

void PluginRegisterClass(ClassDefinition* definition) {
    countCall("PluginRegisterClass");
    if (!gRegistering) return problem("class registered outside REALPluginMain");
    // Written into the plugin's own definition, so the plugin can read there where its instance
    // data begins once this call returns.
    definition->dataOffset = kInstanceDataOffset;
    // The event keeps the pointer and not a copy, so the definition must stay alive for as long as
    // the events are read.
    gRegistering->events.push_back({RegistrationEvent::Class, 0, definition, nullptr});
}

void PluginRegisterClassExtension(ClassDefinition* definition) {
    countCall("PluginRegisterClassExtension");
    if (!gRegistering) return problem("extension registered outside REALPluginMain");
    gRegistering->events.push_back({RegistrationEvent::Extension, 0, definition, nullptr});
}

void PluginRegisterMethod(MethodDefinition* definition) {
    countCall("PluginRegisterMethod");
    if (!gRegistering) return problem("method registered outside REALPluginMain");
    gRegistering->events.push_back({RegistrationEvent::Method, 0, nullptr, definition});
}

void REALenterMovies() {
    countCall("REALenterMovies");
    if (gRegistering) gRegistering->events.push_back({RegistrationEvent::EnterMovies, 0, nullptr, nullptr});
}

void* PluginNewInstance(const char* className) {
    countCall("PluginNewInstance");
    return className ? newInstance(className) : nullptr;
}

void* newPicture(int32_t width, int32_t height, int32_t depth) {
    countCall("newPicture");
    return newPictureForPlugin(width, height, depth);
}

// Answers 1 for any valid picture and description, even when a lock failure is injected: that
// failure shows only as a null handle, so a caller has to check both the answer and the handle.
int32_t lockPictureDescription(void* picture, PictureDescription* description) {
    countCall("lockPictureDescription");
    PictureObject* p = asPicture(picture, "lockPictureDescription");
    if (!p || !description) return 0;
    // Counted before the injected failure is decided, so a lock that yields a null handle still
    // needs its unlock.
    ++p->descriptionLocks;
    bool lockFails = failNow(descriptionLockCounter(), faults().failMemoryLockAt);
    description->kind = p->kind;
    description->handle = lockFails ? nullptr : p->handle;
    description->width = p->width;
    description->height = p->height;
    description->reserved16 = static_cast<uint32_t>(p->depth);
    description->reserved20 = 0x5A5A5A5A;
    return 1;
}

void unlockPictureDescription(void* picture) {
    countCall("unlockPictureDescription");
    PictureObject* p = asPicture(picture, "unlockPictureDescription");
    if (!p) return;
    // A surplus unlock is reported and the count stays at 0, so it can't cancel a later lock.
    if (p->descriptionLocks == 0) return problem("unlockPictureDescription without a lock");
    --p->descriptionLocks;
}

void* pluginPictureGraphicsGetter(void* picture) {
    countCall("pluginPictureGraphicsGetter");
    PictureObject* p = asPicture(picture, "pluginPictureGraphicsGetter");
    if (!p || faults().noGraphics) return nullptr;
    // Made on the first request and kept in the picture, so later requests return the same object.
    // Entering it in objects() is what lets REALGraphicsDC and graphicsOf recognise it.
    if (!p->graphics) {
        p->graphics = new Graphics{p, {kDeviceContextMagic, nullptr}};
        // The back pointer is set in a second step because the object's address is known only
        // after the allocation.
        p->graphics->dc.graphics = p->graphics;
        objects()[p->graphics] = ObjectRecord{ObjectType::Graphics, 1};
    }
    return p->graphics;
}

// The picture's colours copied into its graphics object's device context.
void fillDrawing(Graphics* g) {
    // Needs drawingPixels to be in place. Rows are packed with no padding, top row first: in a
    // picture 320 wide, the pixel at x 5, y 2 goes to index 2 x 320 + 5 = 645.
    const PictureObject* p = g->picture;
    for (int32_t y = 0; y < p->height; ++y)
        for (int32_t x = 0; x < p->width; ++x)
            g->drawingPixels[static_cast<std::size_t>(y) * p->width + x] = colorAt(g->picture, x, y);
}

void* REALGraphicsDC(void* graphics) {
    countCall("REALGraphicsDC");
    ObjectRecord* record = find(graphics);
    if (!record || record->type != ObjectType::Graphics) {
        problem("REALGraphicsDC: not a graphics object");
        return nullptr;
    }
    auto* g = static_cast<Graphics*>(graphics);
    // The system context is made on first use and filled with the picture's colours once. If the
    // system gives none, the address of the embedded dc stands in, and each later call tries
    // again.
    if (!g->drawingContext) {
        g->drawingContext = os::newDrawingContext(g->picture->width, g->picture->height, &g->drawingPixels);
        if (g->drawingContext) fillDrawing(g);
    }
    return g->drawingContext ? g->drawingContext : &g->dc;
}

// The graphics object a device context handed out belongs to; null for none.
Graphics* graphicsOf(void* deviceContext) {
    if (!deviceContext) return nullptr;
    // Searches by comparing addresses and doesn't read through deviceContext, so an unknown
    // pointer simply finds nothing. Both kinds of context that REALGraphicsDC can return have to
    // be matched here.
    for (const auto& [object, record] : objects()) {
        if (record.type != ObjectType::Graphics) continue;
        auto* g = static_cast<Graphics*>(object);
        if (g->drawingContext == deviceContext || &g->dc == deviceContext) return g;
    }
    return nullptr;
}

void drawPicturePrimitive(void* deviceContext, void* picture, const int16_t* rect, int32_t flags) {
    countCall("drawPicturePrimitive");
    Graphics* g = graphicsOf(deviceContext);
    if (!g) return problem("drawPicturePrimitive: bad device context");
    // Reported only: the drawing still goes ahead with nonzero flags, whereas a bad context,
    // picture or rectangle ends the call.
    if (flags != 0) problem("drawPicturePrimitive: last argument is not 0");
    PictureObject* source = asPicture(picture, "drawPicturePrimitive");
    if (!source || !rect) return;
    // Drawn into the picture itself, with what the context held first, and the
    // context brought up to date after.
    finishDrawing(g);
    drawInto(g->picture, source, rect[0], rect[1], rect[2], rect[3]);
    // Without this copy the context would keep the colours from before the drawing. With the
    // embedded dc there are no drawing pixels to refresh.
    if (g->drawingContext) fillDrawing(g);
}

// Takes the block over in every case: it is freed when no picture is made of it.
void* REALBuildPictureFromDIB(void* handle, int32_t) {
    countCall("REALBuildPictureFromDIB");
    if (!handle) return nullptr;
    // An injected failure has to free the block too, since the caller has already given it up.
    if (failNow(pictureFromDIBCounter(), faults().failPictureFromDIBAt)) {
        os::globalFree(handle);
        return nullptr;
    }
    return pictureFromPackedBitmap(handle);
}

void* REALBuildPictureFromGWorld(void* handle, int32_t bypassOwnership) {
    countCall("REALBuildPictureFromGWorld");
    return pictureFromGWorld(handle, bypassOwnership);
}

void REALLockObject(void* object) {
    countCall("REALLockObject");
    retain(object);
}

void REALUnlockObject(void* object) {
    countCall("REALUnlockObject");
    release(object);
}

void* REALBuildString(const void* bytes, int32_t length) {
    countCall("REALBuildString");
    // The failure counter is asked first, so calls with bad arguments count toward the failing
    // call as well. A null address with length 0 passes and makes an empty string.
    if (failNow(newStringCounter(), faults().failStringAt) || length < 0 || (!bytes && length > 0)) return nullptr;
    // Out of memory the host makes no string; nothing may be thrown through the plugin.
    try {
        // The length is given explicitly, so zero bytes inside the data are kept.
        return makeString(std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(length)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void REALSetStringEncoding(void* string, uint32_t encoding) {
    countCall("REALSetStringEncoding");
    ObjectRecord* record = find(string);
    if (!record || record->type != ObjectType::String) return problem("REALSetStringEncoding: not a string");
    // Only the label changes; the string's bytes are not converted here.
    static_cast<StringObject*>(string)->encoding = encoding;
}

void* newMemoryBlock(int32_t size) {
    countCall("newMemoryBlock");
    if (failNow(newBlockCounter(), faults().failMemoryBlockAt)) return nullptr;
    return makeMemoryBlock(size);
}

void* memoryBlockGetPtr(void* block) {
    countCall("memoryBlockGetPtr");
    ObjectRecord* record = find(block);
    if (!record || record->type != ObjectType::MemoryBlock) return nullptr;
    return static_cast<MemoryBlockObject*>(block)->bytes;
}

// Optional: the plugin works without it, trusting a block to be long enough.
int32_t memoryBlockGetSize(void* block) {
    countCall("memoryBlockGetSize");
    ObjectRecord* record = find(block);
    // The -1 sets "not a memory block" apart from a block of size 0.
    if (!record || record->type != ObjectType::MemoryBlock) return -1;
    return static_cast<MemoryBlockObject*>(block)->size;
}

void* PtrToMemoryBlock(void* address) {
    countCall("PtrToMemoryBlock");
    if (!address) return nullptr;
    // Wraps the caller's address without copying the bytes, so they must outlive the block's use.
    // No length comes with an address, hence the -1.
    auto* m = new MemoryBlockObject{static_cast<uint8_t*>(address), -1, false};
    registerObject(m, ObjectType::MemoryBlock);
    return m;
}

// One table row. The address is untyped so that functions with different signatures fit in one
// array.
struct Named {
    const char* name;
    void* address;
};

// The signature is lost in this cast, so whoever resolves the name must cast back to exactly the
// function's own type before calling.
template <typename F>
Named entry(const char* name, F* function) {
    return {name, reinterpret_cast<void*>(function)};
}

// The strings are what the plugin asks for, compared exactly and with case; renaming a function
// here must leave its string alone.
const Named kEntryPoints[] = {
    entry("RegisterPluginVersion", RegisterPluginVersion),
    entry("PluginRegisterClass", PluginRegisterClass),
    entry("PluginRegisterClassExtension", PluginRegisterClassExtension),
    entry("PluginRegisterMethod", PluginRegisterMethod),
    entry("REALenterMovies", REALenterMovies),
    entry("PluginNewInstance", PluginNewInstance),
    entry("newPicture", newPicture),
    entry("lockPictureDescription", lockPictureDescription),
    entry("unlockPictureDescription", unlockPictureDescription),
    entry("pluginPictureGraphicsGetter", pluginPictureGraphicsGetter),
    entry("REALGraphicsDC", REALGraphicsDC),
    entry("drawPicturePrimitive", drawPicturePrimitive),
    entry("REALBuildPictureFromDIB", REALBuildPictureFromDIB),
    entry("REALBuildPictureFromGWorld", REALBuildPictureFromGWorld),
    entry("REALLockObject", REALLockObject),
    entry("REALUnlockObject", REALUnlockObject),
    entry("REALBuildString", REALBuildString),
    entry("REALSetStringEncoding", REALSetStringEncoding),
    entry("newMemoryBlock", newMemoryBlock),
    entry("memoryBlockGetPtr", memoryBlockGetPtr),
    entry("PtrToMemoryBlock", PtrToMemoryBlock),
    entry("memoryBlockGetSize", memoryBlockGetSize),
};

}  // namespace

void* resolveEntryPoint(const char* name) {
    countCall("resolve");
    // A name listed as omitted gets the same null as an unknown one, which is how a host lacking
    // that entry point looks to the plugin.
    if (!name || omittedEntryPoints().count(name)) return nullptr;
    for (const Named& e : kEntryPoints)
        if (std::strcmp(e.name, name) == 0) return e.address;
    return nullptr;
}

}  // namespace subhost::detail
