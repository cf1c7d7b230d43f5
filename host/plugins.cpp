// Loading plugins, keeping what they registered, and calling their handlers by
// declaration with values laid out as the host interface says.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "host/internal.h"
#include "platform/os.h"

namespace subhost {
namespace detail {

// Loads plugin libraries and calls what they registered, by name, turning arguments into 32-bit
// words and result words back into values. load adds a Plugin to the list and points gRegistering
// at it while the plugin's entry function runs; later calls search that plugin's events. Calls
// that answer a value share one path: pick parses the candidates' declarations and chooses one,
// marshal lays out the arguments and invokeDeclared reads the result by its declared type.
// Properties go through their accessors or straight to the instance's memory. A plugin has to be
// loaded before its methods can be found.
Plugin* gRegistering = nullptr;

// A plugin stays loaded for the life of the process, as in a real host; the list is
// never destroyed, so that what it holds stays reachable to the very end.
std::vector<Plugin*>& plugins() {
    static auto* all = new std::vector<Plugin*>;
    return *all;
}

// Works byte by byte, so the length never changes and an offset found in the lowered copy also
// fits the original. The cast is needed because tolower is undefined for negative char values.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Cuts blanks and tabs only; text made of nothing else gives an empty string, which the parser
// takes as no parameters or no result.
std::string trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

namespace {

// Ignores case. An empty name stands for no type, and a name that is not built in, such as
// PaletteQVX, becomes Object without needing a line here.
Type typeFromName(const std::string& name) {
    std::string n = lower(name);
    if (n.empty()) return Type::Void;
    if (n == "integer") return Type::Integer;
    if (n == "boolean") return Type::Boolean;
    if (n == "double") return Type::Double;
    if (n == "color") return Type::Color;
    if (n == "string") return Type::String;
    if (n == "picture") return Type::Picture;
    if (n == "memoryblock") return Type::MemoryBlock;
    return Type::Object;  // a plugin class
}

// "x as type" with an optional leading "byref".
Parameter parseParameter(const std::string& text) {
    std::string t = trim(text);
    Parameter p{"", Type::Void, "", false};
    if (lower(t.substr(0, 6)) == "byref ") {
        p.byRef = true;
        t = trim(t.substr(6));
    }
    // For "byref count as integer" the text is "count as integer" by now: " as " is found at 5, so
    // the name is the first 5 characters and the type starts at 9.
    std::size_t as = lower(t).find(" as ");
    if (as == std::string::npos) throw std::invalid_argument("parameter without a type: " + text);
    p.name = trim(t.substr(0, as));
    p.typeName = trim(t.substr(as + 4));
    p.type = typeFromName(p.typeName);
    return p;
}

// Keeps the chosen method with its parsed declaration, so that the caller need not parse the text
// again. It does not own the method.
struct Found {
    MethodDefinition* method;
    Declaration declaration;
};

std::vector<MethodDefinition*> methodsOf(const ClassDefinition* c) {
    std::vector<MethodDefinition*> all;
    for (uint32_t i = 0; i < c->methodCount; ++i) all.push_back(const_cast<MethodDefinition*>(&c->methods[i]));
    return all;
}

// Takes the first candidate whose name, ignoring case, and number of parameters fit; argument
// types are not compared. ChangeBrightnessAbsoluteQVX with three arguments finds the r, g, b form,
// with one argument the x form. A malformed declaration ahead of the match throws as well.
Found pick(const std::vector<MethodDefinition*>& candidates, const std::string& name, std::size_t argCount,
           const std::string& where) {
    for (MethodDefinition* m : candidates) {
        Declaration d = parseDeclaration(m->declaration);
        if (lower(d.name) == lower(name) && d.parameters.size() == argCount) return {m, d};
    }
    throw std::invalid_argument("no " + where + " method " + name + " with " + std::to_string(argCount) + " parameter(s)");
}

void pushWord(std::vector<uint32_t>& words, uint32_t word) { words.push_back(word); }

// A double fills two consecutive words in memory order; no padding word is added to align it.
void pushDouble(std::vector<uint32_t>& words, double value) {
    uint32_t halves[2];
    std::memcpy(halves, &value, 8);
    words.push_back(halves[0]);
    words.push_back(halves[1]);
}

// Slots are 32 bits wide, so a pointer survives the way through here and back through wordPointer
// only if its address fits in 32 bits.
uint32_t pointerWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
void* wordPointer(uint32_t w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w)); }

// Appends one argument by its declared type and throws when the kind of Arg does not fit. A byref
// parameter of any type passes the address of the Variable's words, so the handler reads and
// writes the Variable itself, which must outlive the call.
void marshal(std::vector<uint32_t>& words, Type type, bool byRef, const Arg& arg) {
    if (byRef) {
        if (arg.kind != Arg::ByRef) throw std::invalid_argument("byref parameter needs a Variable");
        return pushWord(words, pointerWord(arg.variable->words));
    }
    switch (type) {
    case Type::Integer: case Type::Color: case Type::Boolean:
        // A RawSlot goes in unchanged, while a plain integer given for a boolean is brought to 0
        // or 1: the value 5 is pushed as 5 from a RawSlot and as 1 otherwise.
        if (arg.kind == Arg::RawSlot) return pushWord(words, static_cast<uint32_t>(arg.integer));
        if (arg.kind != Arg::Integer) throw std::invalid_argument("integer parameter needs an integer");
        return pushWord(words, type == Type::Boolean ? (arg.integer ? 1u : 0u) : static_cast<uint32_t>(arg.integer));
    case Type::Double:
        if (arg.kind == Arg::Integer) return pushDouble(words, static_cast<double>(arg.integer));
        if (arg.kind != Arg::Double) throw std::invalid_argument("double parameter needs a number");
        return pushDouble(words, arg.real);
    case Type::Void:
        throw std::invalid_argument("parameter without a type");
    default:
        if (arg.kind != Arg::Object) throw std::invalid_argument("object parameter needs an object");
        return pushWord(words, pointerWord(arg.object));
    }
}

Value invokeDeclared(void* function, const Declaration& d, std::vector<uint32_t>& words) {
    Value v;
    v.type = d.result;
    double real = 0;
    uint32_t word = invokeWords(function, words, d.result == Type::Double, &real);
    switch (d.result) {
    case Type::Void: break;
    case Type::Double: v.real = real; break;
    // Only the low byte counts for a boolean, so a word of 0x00000100 reads as false.
    case Type::Boolean: v.integer = (word & 0xFF) ? 1 : 0; break;
    case Type::Integer: case Type::Color: v.integer = static_cast<int32_t>(word); break;
    default: v.object = wordPointer(word); break;
    }
    return v;
}

// Puts the object first, if there is one, then the arguments in declaration order. The parameters
// can be indexed by argument without a check because pick has matched the two counts.
Value callDefinition(const Found& f, HostObject self, bool hasSelf, const std::vector<Arg>& args) {
    std::vector<uint32_t> words;
    if (hasSelf) pushWord(words, pointerWord(self));
    for (std::size_t i = 0; i < args.size(); ++i)
        marshal(words, f.declaration.parameters[i].type, f.declaration.parameters[i].byRef, args[i]);
    return invokeDeclared(f.method->handler, f.declaration, words);
}

// The record is checked before the cast, so an object without a record, or of another type, throws
// instead of being read as an instance.
InstanceObject* asInstance(HostObject object) {
    ObjectRecord* record = find(object);
    if (!record || record->type != ObjectType::Instance) throw std::invalid_argument("not a live class instance");
    return static_cast<InstanceObject*>(object);
}

const PropertyDefinition& property(InstanceObject* instance, const std::string& name) {
    const ClassDefinition* c = instance->definition;
    for (uint32_t i = 0; i < c->propertyCount; ++i)
        if (lower(c->properties[i].name) == lower(name)) return c->properties[i];
    throw std::invalid_argument(std::string("no property ") + name + " in " + c->name);
}

}  // namespace
}  // namespace detail

using namespace detail;

// The names are indexed by the value of Type, so a new Type needs its name at the matching
// position.
std::string typeName(Type type) {
    static const char* names[] = {"", "integer", "boolean", "double", "color", "string", "picture", "memoryblock", "object"};
    return names[static_cast<int>(type)];
}

// Splits a declaration into name, parameters and result. "CountColorQVX(col as color) as integer"
// has its parenthesis at 13, which gives the name, the parameter text "col as color" and the rest
// " as integer". Without parentheses the name ends at the first space; without a result the type
// is Void.
Declaration parseDeclaration(const std::string& text) {
    Declaration d;
    std::string rest = trim(text);
    std::size_t open = rest.find('(');
    std::string head = rest, params;
    if (open != std::string::npos) {
        std::size_t close = rest.find(')', open);
        if (close == std::string::npos) throw std::invalid_argument("unclosed parameter list: " + text);
        head = rest.substr(0, open);
        params = rest.substr(open + 1, close - open - 1);
        rest = rest.substr(close + 1);
    } else {
        std::size_t space = rest.find(' ');
        head = rest.substr(0, space);
        rest = space == std::string::npos ? "" : rest.substr(space);
    }
    d.name = trim(head);
    std::size_t start = 0;
    // An empty list gives no parameters. After the last comma find answers npos, and the huge
    // length that follows makes substr take everything to the end. A trailing comma leaves an
    // empty piece, which parseParameter refuses.
    while (!trim(params).empty() && start <= params.size()) {
        std::size_t comma = params.find(',', start);
        d.parameters.push_back(parseParameter(params.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    rest = trim(rest);
    if (!rest.empty()) {
        if (lower(rest.substr(0, 3)) != "as ") throw std::invalid_argument("bad result in " + text);
        d.resultName = trim(rest.substr(3));
    }
    d.result = typeFromName(d.resultName);
    return d;
}

// Compares the name exactly, case included, unlike the method lookup, and gives null when no such
// class was registered.
ClassDefinition* Plugin::findClass(const std::string& name) const {
    for (const RegistrationEvent& e : events)
        if (e.kind == RegistrationEvent::Class && e.classDefinition->name == name) return e.classDefinition;
    return nullptr;
}

ClassDefinition* Plugin::findExtension(const std::string& name) const {
    for (const RegistrationEvent& e : events)
        if (e.kind == RegistrationEvent::Extension && e.classDefinition->name == name) return e.classDefinition;
    return nullptr;
}

ResolverFunction resolver() { return resolveEntryPoint; }

// Loads the library, runs its REALPluginMain with the resolver and answers the new Plugin. With
// freshCopy it loads a renamed copy, because the system's loader would answer a second load of the
// same file with the library already in the process, static data included.
Plugin* load(const std::string& path, bool freshCopy) {
    namespace fs = std::filesystem;
    static int copies = 0;
    std::string loadPath = path;
    if (freshCopy) {
        fs::path original = fs::absolute(path);
        // A name no file has: under Wine a loaded copy's file stays until its process
        // ends, and a child process of a test counts its copies from 1 again.
        fs::path copy;
        do {
            copy = original.parent_path() /
                   (original.stem().string() + "-fresh" + std::to_string(++copies) + original.extension().string());
        } while (fs::exists(copy));
        // Copied through streams: the library's file is already loaded, and
        // filesystem::copy_file of the MinGW runtime refuses a loaded image under Wine.
        std::ifstream in(original, std::ios::binary);
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        // Closing writes out the buffer, so the test below also sees a failure of the last write,
        // and the loader finds a complete file.
        out.close();
        if (!in || !out) throw std::runtime_error("cannot copy " + original.string());
        loadPath = copy.string();
    }
    void* library = os::loadLibrary(loadPath.c_str());
    if (!library) throw std::runtime_error("cannot load " + loadPath);
    if (freshCopy) {
        std::error_code ignored;
        fs::remove(loadPath, ignored);  // a loaded library need not keep its file
    }
    auto main = reinterpret_cast<void (*)(void* (*)(const char*))>(os::findSymbol(library, "REALPluginMain"));
    if (!main) throw std::runtime_error(loadPath + " has no REALPluginMain");
    auto* plugin = new Plugin;
    plugin->path = loadPath;
    plugin->library = library;
    plugins().push_back(plugin);
    // Set just before the entry function and cleared after it, so that host code called from there
    // can tell which plugin is registering.
    gRegistering = plugin;
    main(resolveEntryPoint);
    gRegistering = nullptr;
    return plugin;
}

HostObject Variable::object() const { return wordPointer(words[0]); }
// Releases the object held so far but takes no reference on the new one, so the caller hands over
// its own.
void Variable::setObject(HostObject object) {
    release(this->object());
    words[0] = pointerWord(object);
}

Value callGlobal(Plugin& plugin, const std::string& name, const std::vector<Arg>& args) {
    std::vector<MethodDefinition*> globals;
    for (const RegistrationEvent& e : plugin.events)
        if (e.kind == RegistrationEvent::Method) globals.push_back(e.method);
    return callDefinition(pick(globals, name, args.size(), "global"), nullptr, false, args);
}

Value callExtension(Plugin& plugin, const std::string& className, HostObject self, const std::string& name,
                    const std::vector<Arg>& args) {
    ClassDefinition* extension = plugin.findExtension(className);
    if (!extension) throw std::invalid_argument("no extension of " + className);
    Value result = callDefinition(pick(methodsOf(extension), name, args.size(), className), self, true, args);
    finishDrawing(self);  // what the method drew reaches the picture
    return result;
}

// The plugin is not consulted: the instance's own definition holds the methods.
Value callMethod(Plugin&, HostObject instance, const std::string& name, const std::vector<Arg>& args) {
    InstanceObject* object = asInstance(instance);
    return callDefinition(pick(methodsOf(object->definition), name, args.size(), object->definition->name), instance,
                          true, args);
}

// Calls a setter with the object, the arguments and then the value, typed by the declared result.
// Assigning to "EmbededMaskQVX(swap as boolean) as picture" passes object, swap, picture, while
// args holds only swap. For anything but a class instance the method is sought in the plugin's
// extension of Picture.
void assignMethod(Plugin& plugin, HostObject instance, const std::string& name, const std::vector<Arg>& args,
                  const Arg& value) {
    ClassDefinition* c = nullptr;
    if (ObjectRecord* record = find(instance); record && record->type == ObjectType::Instance)
        c = static_cast<InstanceObject*>(instance)->definition;
    else
        c = plugin.findExtension("Picture");
    if (!c) throw std::invalid_argument("nothing to assign to");
    Found f = pick(methodsOf(c), name, args.size(), c->name);
    if (!f.method->setter) throw std::invalid_argument(name + " has no setter");
    std::vector<uint32_t> words{pointerWord(instance)};
    for (std::size_t i = 0; i < args.size(); ++i)
        marshal(words, f.declaration.parameters[i].type, f.declaration.parameters[i].byRef, args[i]);
    marshal(words, f.declaration.result, false, value);
    double ignored;
    invokeWords(f.method->setter, words, false, &ignored);
}

Value getProperty(HostObject instance, const std::string& name) {
    InstanceObject* object = asInstance(instance);
    const PropertyDefinition& p = property(object, name);
    Value v;
    v.type = typeFromName(p.type);
    // The field lies at the object's address plus both offsets: with a dataOffset of 16 and a
    // fieldOffset of 8, at byte 24.
    uint8_t* field = static_cast<uint8_t*>(instance) + object->definition->dataOffset + p.fieldOffset;
    if (p.getter != kDirectField) {
        Declaration d{name, {}, v.type, p.type};
        std::vector<uint32_t> words{pointerWord(instance)};
        return invokeDeclared(p.getter, d, words);
    }
    switch (v.type) {
    case Type::Double: std::memcpy(&v.real, field, 8); break;
    case Type::Integer: std::memcpy(&v.integer, field, 4); break;
    default: {
        uint32_t word;
        std::memcpy(&word, field, 4);
        v.object = wordPointer(word);
        retain(v.object);  // the caller gets its own reference
    }
    }
    return v;
}

void setProperty(HostObject instance, const std::string& name, const Arg& value) {
    InstanceObject* object = asInstance(instance);
    const PropertyDefinition& p = property(object, name);
    Type type = typeFromName(p.type);
    uint8_t* field = static_cast<uint8_t*>(instance) + object->definition->dataOffset + p.fieldOffset;
    if (p.setter != kDirectField) {
        // Unlike the setter of a method, a property's setter takes a word of 0 between the object
        // and the value.
        std::vector<uint32_t> words{pointerWord(instance), 0};
        marshal(words, type, false, value);
        double ignored;
        invokeWords(p.setter, words, false, &ignored);
        return;
    }
    std::vector<uint32_t> words;
    // Done before any reference count changes, so a value of the wrong kind throws and leaves the
    // field as it was.
    marshal(words, type, false, value);
    if (type == Type::Picture || type == Type::Object) {
        uint32_t old;
        std::memcpy(&old, field, 4);
        // Retained before the old object is released, so that storing the object already there
        // cannot drop its last reference in between.
        retain(value.object);
        release(wordPointer(old));
    }
    // Copies one word for an integer or an object, two for a double.
    std::memcpy(field, words.data(), words.size() * 4);
}

}  // namespace subhost
