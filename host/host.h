// The substitute host: plays the host's part of the plugin interface (every entry
// point the plugin resolves by name, the objects behind them), loads plugins, keeps
// what they registered and calls their handlers by declaration. It is also a test
// instrument: it audits locks and references and can be told to fail.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "interface/records.h"

namespace subhost {

// ---- Objects -------------------------------------------------------------------

enum class ObjectType { Picture, String, MemoryBlock, Instance, Graphics };

// Picture kinds. Packed bitmaps live in global memory; the other kind stands for
// a picture whose pixels the host keeps to itself.
constexpr int kPackedBitmap = 5;
constexpr int kPrivatePixels = 3;

// Every function that makes an object returns it with one reference for the caller.
HostPicture makePicture(int32_t width, int32_t height, int depth = 32, int kind = kPackedBitmap);
// What a new picture made for the plugin holds before anything is written to it:
// word x of row y (from the top), where `number` counts the plugin's newPicture
// calls since the last reset, from 1. Like memory left over from earlier use, it
// differs from picture to picture, row to row and word to word; unlike it, a test
// can say what any pixel made from it must be.
uint32_t initialWord(int number, int x, int y);
HostString makeString(const std::string& bytes);
HostMemoryBlock makeMemoryBlock(int32_t size);
HostObject newInstance(const std::string& className);  // constructor run

void retain(HostObject object);
void release(HostObject object);  // null is ignored
int references(HostObject object);  // 0 when not alive
bool alive(HostObject object);

struct PictureInfo {
    int kind, depth, width, height;
};
PictureInfo pictureInfo(HostPicture picture);
int descriptionLocks(HostPicture picture);
// Row y counts from 0 at the top of the picture.
uint32_t colorAt(HostPicture picture, int x, int y);   // 0x00RRGGBB at any depth
uint32_t wordAt(HostPicture picture, int x, int y);    // the raw 32-bit word (depth 32)
void setWord(HostPicture picture, int x, int y, uint32_t word);  // depth 32
void setColor(HostPicture picture, int x, int y, uint32_t color);  // depth 16, 24, 32
void setIndex(HostPicture picture, int x, int y, int index);       // depth 1, 4, 8
void setPaletteEntry(HostPicture picture, int index, uint32_t color);
// Copies what was drawn into a graphics object's device context (REALGraphicsDC)
// into its picture (depth 16 to 32), as a host does when drawing ends;
// callExtension does so after each graphics method. Nothing to do where the context
// is no system one.
void finishDrawing(HostObject graphics);
// A picture's words, row by row from the top (depth 32).
std::vector<uint32_t> words(HostPicture picture);
void setWords(HostPicture picture, const std::vector<uint32_t>& words);
void* pictureHandle(HostPicture picture);  // the global-memory block of a kind 5 picture

std::string stringBytes(HostString string);
uint32_t stringEncoding(HostString string);
uint8_t* memoryBlockBytes(HostMemoryBlock block);
int32_t memoryBlockSize(HostMemoryBlock block);  // -1 for a block made over an address
void* instanceData(HostObject instance);
const ClassDefinition* instanceClass(HostObject instance);  // null for any other object

// Owns one reference and releases it at the end of its scope.
class Ref {
public:
    Ref() = default;
    explicit Ref(HostObject object) : object_(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ref& operator=(Ref&& other) noexcept;
    ~Ref() { release(object_); }
    HostObject get() const { return object_; }
    operator HostObject() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
private:
    HostObject object_ = nullptr;
};

// ---- Audit and faults ----------------------------------------------------------

// What is wrong now: objects alive, description or memory locks held, and every
// misuse seen since the last reset (a release of a dead object, an unlock without
// a lock, a bad device context...). Empty when all is well.
std::vector<std::string> audit();
// Frees every object and forgets problems, faults, omissions and call counts.
void reset();

struct Faults {
    int failNewPictureAt = 0;   // the Nth call of newPicture (from 1) gives null
    int failStringAt = 0;       // likewise REALBuildString
    int failMemoryBlockAt = 0;  // likewise newMemoryBlock
    int failInstanceAt = 0;     // likewise PluginNewInstance
    int failMemoryLockAt = 0;   // the Nth lockPictureDescription describes a block that cannot be locked
    int failPictureFromDIBAt = 0;  // the Nth REALBuildPictureFromDIB makes no picture (the block is still taken)
    int newPictureKind = kPackedBitmap;  // what newPicture makes
    int newPictureDepth = 0;             // 0: the depth asked for
    int newPictureWidthChange = 0;       // added to the width asked for
    int newPictureHeightChange = 0;      // added to the height asked for
    int alterNewPictureAt = 0;           // kind, depth and size changes: 0 on every new picture, N on the Nth only
    uint32_t newPictureWord = 0;         // not 0: every pixel word of a new 32-bit picture, instead of initialWord
    bool noGraphics = false;             // pluginPictureGraphicsGetter gives null
    int failPictureFromGWorldAt = 0;     // the Nth REALBuildPictureFromGWorld gives null
};
Faults& faults();
// Entry points the resolver leaves out (takes effect for names not yet resolved).
std::set<std::string>& omittedEntryPoints();
// How often the plugin called each entry point since the last reset.
int callCount(const std::string& entryPoint);
int totalCalls();

// ---- Graphics worlds -----------------------------------------------------------

// An offscreen graphics world of width x height 32-bit pixels, all of one colour, as
// a host program holds one: its handle is an integer in the host language.
// REALBuildPictureFromGWorld makes a picture of its pixels and, unless the low
// byte of its flag asks to bypass ownership, takes the world over and disposes of
// it. The audit counts worlds still alive.
int32_t makeGWorld(int32_t width, int32_t height, uint32_t color);
bool gWorldAlive(int32_t handle);
void disposeGWorld(int32_t handle);

// ---- Plugins -------------------------------------------------------------------

enum class Type { Void, Integer, Boolean, Double, Color, String, Picture, MemoryBlock, Object };

struct Parameter {
    std::string name;
    Type type;
    std::string typeName;
    bool byRef;
};

struct Declaration {
    std::string name;
    std::vector<Parameter> parameters;
    Type result;
    std::string resultName;
};
Declaration parseDeclaration(const std::string& text);
std::string typeName(Type type);

// One registration call as the host saw it.
struct RegistrationEvent {
    enum Kind { Version, EnterMovies, Class, Extension, Method } kind;
    int version;
    ClassDefinition* classDefinition;
    MethodDefinition* method;
};

struct Plugin {
    std::string path;
    void* library = nullptr;
    std::vector<RegistrationEvent> events;
    ClassDefinition* findClass(const std::string& name) const;  // own classes
    ClassDefinition* findExtension(const std::string& name) const;
};

// The resolver handed to REALPluginMain, for code that binds to this host directly.
using ResolverFunction = void* (*)(const char* name);
ResolverFunction resolver();

// Loads a plugin and calls its REALPluginMain. With freshCopy the library is first
// copied under a new file name, so that it is loaded and registered anew.
Plugin* load(const std::string& path, bool freshCopy = false);

// A host variable that a byref parameter points to.
struct Variable {
    uint32_t words[2] = {0, 0};
    int32_t integer() const { return static_cast<int32_t>(words[0]); }
    HostObject object() const;
    void setObject(HostObject object);  // takes over one reference
};

// A 32-bit argument slot passed exactly as given to an integer, color or boolean
// parameter. A boolean made from a C++ bool travels as 1 or 0; a slot can carry
// the other bits a host may leave above a boolean's low byte (0x100 is false).
struct Slot {
    uint32_t word;
};

struct Arg {
    enum Kind { Integer, Double, Object, ByRef, RawSlot } kind;
    int64_t integer = 0;
    double real = 0;
    HostObject object = nullptr;
    Variable* variable = nullptr;
    Arg(int value) : kind(Integer), integer(value) {}
    Arg(unsigned value) : kind(Integer), integer(value) {}
    Arg(bool value) : kind(Integer), integer(value ? 1 : 0) {}
    Arg(double value) : kind(Double), real(value) {}
    Arg(HostObject value) : kind(Object), object(value) {}
    Arg(const Ref& value) : kind(Object), object(value.get()) {}
    Arg(std::nullptr_t) : kind(Object) {}
    Arg(Variable& value) : kind(ByRef), variable(&value) {}
    Arg(Slot value) : kind(RawSlot), integer(value.word) {}
};

struct Value {
    Type type = Type::Void;
    int32_t integer = 0;   // integer, color; boolean as 1 or 0
    double real = 0;
    HostObject object = nullptr;  // carries one reference for the caller
    bool boolean() const { return integer != 0; }
};

// Calls a handler by name and argument count (the name alone may be overloaded).
Value callGlobal(Plugin& plugin, const std::string& name, const std::vector<Arg>& args = {});
// A method of the Picture or graphics extension, called on self.
Value callExtension(Plugin& plugin, const std::string& className, HostObject self, const std::string& name,
                    const std::vector<Arg>& args = {});
inline Value callPicture(Plugin& plugin, HostObject self, const std::string& name, const std::vector<Arg>& args = {}) {
    return callExtension(plugin, "Picture", self, name, args);
}
// A method of a plugin class, called on one of its instances.
Value callMethod(Plugin& plugin, HostObject instance, const std::string& name, const std::vector<Arg>& args = {});
// Assigns to a method that has a setter: setter(self, args..., value).
void assignMethod(Plugin& plugin, HostObject instance, const std::string& name, const std::vector<Arg>& args,
                  const Arg& value);
Value getProperty(HostObject instance, const std::string& name);
void setProperty(HostObject instance, const std::string& name, const Arg& value);

// Calls a cdecl function with the given stack words; the result from EAX, or from
// the floating-point return register when returnsDouble.
uint32_t invokeWords(void* function, const std::vector<uint32_t>& words, bool returnsDouble, double* real);

}  // namespace subhost
