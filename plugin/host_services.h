// The host's entry points, found by name through the resolver that the host hands
// to REALPluginMain. Each is looked up on first use and kept once found; a missing
// one is looked up again at every call, and the call does nothing and yields 0.
#pragma once

#include <cstdint>

#include "interface/records.h"

namespace host {

using Resolver = void* (*)(const char* name);

void bind(Resolver resolver);
Resolver resolver();

void registerPluginVersion(int version);  // resolved and called without a null test
void registerClass(ClassDefinition* definition);
void registerClassExtension(ClassDefinition* definition);
void registerMethod(MethodDefinition* definition);  // called without a null test
void enterMovies();

HostObject newInstance(const char* className);
HostPicture newPicture(int32_t width, int32_t height, int32_t depth);
void lockPictureDescription(HostPicture picture, PictureDescription* description);
void unlockPictureDescription(HostPicture picture);
HostGraphics pictureGraphics(HostPicture picture);
void* graphicsDC(HostGraphics graphics);
// rect: top, left, bottom, right
void drawPicture(void* deviceContext, HostPicture picture, const int16_t rect[4]);
HostPicture buildPictureFromDIB(void* packedBitmap);
// The ownership flag travels as the one byte of a host boolean that counts.
HostPicture buildPictureFromGWorld(void* handle, uint8_t bypassOwnership);
void lockObject(HostObject object);
void unlockObject(HostObject object);
HostString buildString(const void* bytes, int32_t length);
void setStringEncoding(HostString string, uint32_t encoding);
HostMemoryBlock newMemoryBlock(int32_t size);
void* memoryBlockPtr(HostMemoryBlock block);
HostMemoryBlock ptrToMemoryBlock(void* address);
// A block's size in bytes through the optional entry point "memoryBlockGetSize",
// or -1 when the host does not offer it or cannot tell (a block over an address).
int32_t memoryBlockSize(HostMemoryBlock block);

// A host string read in place: its bytes and length. A null string reads as empty.
struct StringBytes {
    const uint8_t* bytes;
    int32_t length;
};
StringBytes stringBytes(HostString string);

}  // namespace host
