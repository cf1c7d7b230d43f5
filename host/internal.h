// What the parts of the substitute host share among themselves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace subhost::detail {

struct Graphics;

struct PictureObject {
    int kind;
    int depth;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    void* handle;                      // kind 5: global block, header then rows
    std::vector<uint8_t> privateBlock;  // other kinds: the same layout, in host memory
    uint32_t palette[256];
    int descriptionLocks;
    Graphics* graphics;  // made on first request, owned by the picture
};

struct DeviceContext {
    uint32_t magic;
    Graphics* graphics;
};
constexpr uint32_t kDeviceContextMagic = 0x44435158;  // "XQCD"

// A graphics object draws into its picture. On Windows it owns a memory device
// context with a DIB section of the picture's size selected, as a host's does,
// made on the first REALGraphicsDC and filled with the picture's colours then;
// what is drawn into it is copied into the picture when a graphics method returns
// (subhost::finishDrawing). Elsewhere the context is the record below.
struct Graphics {
    PictureObject* picture;
    DeviceContext dc;
    void* drawingContext = nullptr;
    uint32_t* drawingPixels = nullptr;
};
void deleteGraphics(Graphics* graphics);
void finishDrawing(Graphics* graphics);

// The layout the plugin reads a string in: buffer at byte 4, length at byte 12.
struct StringObject {
    uint32_t tag;
    uint8_t* buffer;  // buffer[0] is a short length byte, the text starts at buffer[1]
    uint32_t encoding;
    int32_t length;
};
static_assert(offsetof(StringObject, buffer) == 4 && offsetof(StringObject, length) == 12,
              "string layout of the host interface");

struct MemoryBlockObject {
    uint8_t* bytes;
    int32_t size;  // -1 when made over an address it does not own
    bool owned;
};

constexpr uint32_t kInstanceDataOffset = 24;  // written into every class definition

struct InstanceObject {
    ClassDefinition* definition;
    // instance data follows at kInstanceDataOffset from the start
};

struct ObjectRecord {
    ObjectType type;
    int references;
};

std::map<void*, ObjectRecord>& objects();
void problem(const std::string& text);
ObjectRecord* find(void* object);
PictureObject* asPicture(void* object, const char* who);
void registerObject(void* object, ObjectType type);
void countCall(const char* entryPoint);
bool failNow(int& counter, int failAt);

// fillNumber 0 leaves the pixels as allocated; another fills them with its initialWord.
HostPicture createPicture(int32_t width, int32_t height, int depth, int kind, int fillNumber);
HostPicture newPictureForPlugin(int32_t width, int32_t height, int32_t depth);
HostObject newInstanceOfClass(ClassDefinition* definition);
HostPicture pictureFromPackedBitmap(void* handle);
void drawInto(PictureObject* target, PictureObject* source, int top, int left, int bottom, int right);
void* resolveEntryPoint(const char* name);
HostPicture pictureFromGWorld(void* handle, int32_t bypassOwnership);
void auditGWorlds(std::vector<std::string>& found);
void disposeAllGWorlds();

int& newStringCounter();
int& newBlockCounter();
int& descriptionLockCounter();
int& pictureFromDIBCounter();

// The plugin whose REALPluginMain is running, which receives registrations.
extern Plugin* gRegistering;
std::vector<Plugin*>& plugins();

// The text in lower case, and without its leading and trailing blanks and tabs.
std::string lower(std::string text);
std::string trim(const std::string& text);

}  // namespace subhost::detail
