// The records that the host reads from the plugin and fills in for it. Their
// layouts are part of the host interface and hold to the byte in the 32-bit builds.
#pragma once

#include <cstddef>
#include <cstdint>

using HostObject = void*;   // any host object: picture, string, memory block, instance
using HostPicture = void*;
using HostString = void*;
using HostMemoryBlock = void*;
using HostGraphics = void*;
using HostColor = uint32_t;  // 0x00RRGGBB

struct MethodDefinition {
    void* handler;
    void* setter;  // or null
    const char* declaration;
};

// A property field that the host reads or writes itself, at the field offset.
inline void* const kDirectField = reinterpret_cast<void*>(~std::uintptr_t{0});

struct PropertyDefinition {
    uint32_t reserved0;
    const char* name;
    const char* type;  // "Integer", "Double" or "Picture"
    uint32_t reserved3;
    void* getter;  // function, or kDirectField
    void* setter;  // function, or kDirectField
    uint32_t fieldOffset;  // 0 when getter and setter are functions
    uint32_t reserved7[3];
};

struct ClassDefinition {
    uint32_t version;  // 6
    const char* name;
    uint32_t reserved2;
    uint32_t dataSize;
    uint32_t dataOffset;  // written by the host at registration
    void* constructor;
    void* destructor;
    const PropertyDefinition* properties;
    uint32_t propertyCount;
    const MethodDefinition* methods;
    uint32_t methodCount;
    uint32_t reserved11[9];
};

// Filled in by the host's lockPictureDescription.
struct PictureDescription {
    int32_t kind;  // 5: a packed bitmap in a global-memory block
    void* handle;
    int32_t width;
    int32_t height;
    uint32_t reserved16;
    uint32_t reserved20;
};

constexpr int32_t kPackedBitmapKind = 5;
constexpr int kPluginInterfaceVersion = 6;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MethodDefinition) == 12, "MethodDefinition is 3 words");
static_assert(sizeof(PropertyDefinition) == 40, "PropertyDefinition is 10 words");
static_assert(offsetof(PropertyDefinition, getter) == 16 && offsetof(PropertyDefinition, setter) == 20 &&
              offsetof(PropertyDefinition, fieldOffset) == 24, "PropertyDefinition layout");
static_assert(sizeof(ClassDefinition) == 80, "ClassDefinition is 20 words");
static_assert(offsetof(ClassDefinition, dataSize) == 12 && offsetof(ClassDefinition, dataOffset) == 16 &&
              offsetof(ClassDefinition, constructor) == 20 && offsetof(ClassDefinition, properties) == 28 &&
              offsetof(ClassDefinition, methods) == 36 && offsetof(ClassDefinition, methodCount) == 40,
              "ClassDefinition layout");
static_assert(sizeof(PictureDescription) == 24, "PictureDescription is 6 words");
static_assert(offsetof(PictureDescription, handle) == 4 && offsetof(PictureDescription, width) == 8 &&
              offsetof(PictureDescription, height) == 12, "PictureDescription layout");
#else
#error "the host interface is 32-bit: build with -m32 or the i686 toolchain"
#endif

// ---- Building the registration tables --------------------------------------------

// The address of a handler as the registration records hold it.
template <typename F>
void* HandlerAddress(F* function) {
    return reinterpret_cast<void*>(function);
}

// A property whose field the host reads and writes itself.
inline PropertyDefinition DirectProperty(const char* name, const char* type, uint32_t fieldOffset) {
    return PropertyDefinition{0, name, type, 0, kDirectField, kDirectField, fieldOffset, {}};
}

// A property reached through a getter(instance) and a setter(instance, unused, value).
inline PropertyDefinition AccessorProperty(const char* name, const char* type, void* getter, void* setter) {
    return PropertyDefinition{0, name, type, 0, getter, setter, 0, {}};
}

// A "boolean" argument arrives as a 32-bit slot of which only the low byte counts.
inline bool HostBoolean(uint32_t slot) { return (slot & 0xFF) != 0; }
