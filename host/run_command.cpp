// Steps are parsed into a name, arguments and assignments; everything else comes
// from the registered declarations: which call it is, how each argument is typed,
// what its result means. No method has code of its own here.
#include "host/run_command.h"

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "host/cube_file.h"
#include "host/internal.h"
#include "host/progress.h"

namespace subhost {
namespace {

// The lookup-table class's lattice: 17 points per axis, index i standing for 17 * i.
constexpr int kCubeLatticePoints = 17;
// With this step index 15 stands for 255 and the last index, 16, for 272, one step past the 8-bit
// range.
constexpr int kCubeLatticeStep = 17;

// Pictures from this size on show their progress through the steps.
constexpr int64_t kProgressPixels = int64_t{1} << 22;

// Failures in this code leave through here as std::runtime_error. Being noreturn, it can end a
// function that returns a value, as in choose() and the last case of convert().
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

using detail::lower;
using detail::trim;

// Splits at each separator that lies outside parentheses and quotes.
std::vector<std::string> splitTopLevel(const std::string& text, char separator) {
    // The result has at least one part, so callers may index [0] without a check: empty text gives
    // one empty part, and two separators in a row give an empty part between them. Quotes and
    // parentheses stay in the parts. Split at spaces, A(1, 2) B=3 gives A(1, 2) and B=3.
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '(') ++depth;
        if (!quoted && c == ')') --depth;
        // A space as separator stands for tabs too; any other separator matches itself alone.
        bool split = !quoted && depth == 0 && (separator == ' ' ? (c == ' ' || c == '\t') : c == separator);
        if (split) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted || depth != 0) fail("unbalanced quotes or parentheses in: " + text);
    parts.push_back(current);
    return parts;
}

// A parsed call: arguments are still text here, trimmed but untyped, since their types depend on
// the overload chosen later. text() rebuilds the call in one spelling for messages, so F( 1,2 ) is
// shown as F(1, 2).
struct Call {
    std::string name;
    std::vector<std::string> args;
    std::string text() const {
        std::string t = name;
        if (!args.empty()) {
            t += "(";
            for (std::size_t i = 0; i < args.size(); ++i) t += (i ? ", " : "") + args[i];
            t += ")";
        }
        return t;
    }
};

// The name runs to the first parenthesis and may hold letters, digits and underscores; whatever
// follows must be one argument list that ends the text.
Call parseCall(const std::string& text) {
    std::string t = trim(text);
    Call call;
    std::size_t open = t.find('(');
    call.name = trim(t.substr(0, open));
    if (call.name.empty()) fail("missing method name in: " + text);
    for (char c : call.name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') fail("not a call: " + text);
    if (open == std::string::npos) return call;
    if (t.back() != ')') fail("not a call: " + text);
    // The name is not empty and the last character is a closing parenthesis, so the text has at
    // least open + 2 characters and the length cannot wrap below zero.
    std::string inside = t.substr(open + 1, t.size() - open - 2);
    // F() means the same as F. Without this return the split would give one empty part, which the
    // loop below rejects as an empty argument.
    if (trim(inside).empty()) return call;
    for (const std::string& a : splitTopLevel(inside, ',')) {
        if (trim(a).empty()) fail("empty argument in: " + text);
        call.args.push_back(trim(a));
    }
    return call;
}

// ---- Values --------------------------------------------------------------------

bool parseInteger(const std::string& text, int64_t& value) {
    // Accepts a hexadecimal &h number of up to eight digits, or a signed decimal in the 32-bit
    // range. The whole text must be used up. `value` may have been written even when the result is
    // false, so callers must test the result first.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would otherwise make a good number fail.
    errno = 0;
    if (text.size() > 2 && text[0] == '&' && std::tolower(static_cast<unsigned char>(text[1])) == 'h') {
        // Ten characters are &h and eight digits, so the value fits in 32 bits unsigned. The digit
        // test keeps out the blanks and signs that strtoull itself would accept.
        if (text.size() > 10 || !std::isxdigit(static_cast<unsigned char>(text[2]))) return false;
        value = static_cast<int64_t>(std::strtoull(text.c_str() + 2, &end, 16));
        return *end == 0;
    }
    // strtoll skips leading blanks; this test refuses them. A lone sign passes here but fails
    // below, because nothing is converted and `end` stays on the sign.
    if (!std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != '-' && text[0] != '+') return false;
    long long v = std::strtoll(text.c_str(), &end, 10);
    value = v;
    return *end == 0 && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
}

// Integers are tried first, so &h10 gives 16.0. A decimal beyond 32 bits, such as 3000000000,
// fails there and is read by strtod instead. strtod also takes words such as inf and nan, which
// convert() turns away.
bool parseDouble(const std::string& text, double& value) {
    int64_t integer;
    if (parseInteger(text, integer)) {
        value = static_cast<double>(integer);
        return true;
    }
    if (text.empty() || text[0] == '&') return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == 0;
}

// The size test keeps a single quote character from counting as both the opening and the closing
// one.
bool isQuoted(const std::string& text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

// A byref argument: the host variable the call may store into, shown afterwards.
struct ByRefArgument {
    // The declared type decides how the variable is read back in showByRef() and whether
    // clearArguments() has an object to release.
    Parameter parameter;
    Variable variable;
};

// What a step works on, and the objects made for the arguments of the call in hand.
// A QuickDraw picture file, known by its name (the format has no signature).
bool isQuickDrawFile(const std::string& path) {
    const std::string name = lower(path);
    for (const char* ending : {".pict", ".pct", ".pic"}) {
        const std::size_t n = std::strlen(ending);
        // The name must be longer than the ending, so a path that is nothing but .pict is not
        // taken for a picture file.
        if (name.size() > n && name.compare(name.size() - n, n, ending) == 0) return true;
    }
    return false;
}

// A picture file as a host picture: QuickDraw pictures through the plugin's own
// BuildPictureWithPicHandleDataQVX, as a host program reads one; PNG and BMP by
// the host. Null when no picture is made.
HostPicture pictureFromFile(Plugin& plugin, const std::string& path) {
    if (!isQuickDrawFile(path)) return pictureFromImage(readPictureFile(path));
    const std::vector<uint8_t> bytes = readFileBytes(path);
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) fail(path + " is too large");
    // The Ref holds the host string until the call below has returned; the call gets the bare
    // pointer.
    Ref data(makeString(std::string(bytes.begin(), bytes.end())));
    return static_cast<HostPicture>(callGlobal(plugin, "BuildPictureWithPicHandleDataQVX", {Arg(data.get())}).object);
}

// State that lasts through a run of steps: the current picture, which steps replace, and the
// objects behind the arguments of the call in hand. Arguments carry bare pointers into `held`,
// `byRef` and `current`, so clearArguments() may run only after the call has returned and its
// result has been shown.
struct Context {
    Context(Plugin& p, Ref picture, std::vector<std::string>* answers)
        : plugin(p), current(std::move(picture)), printed(answers) {}
    Plugin& plugin;
    Ref current;
    std::vector<Ref> held;
    std::deque<ByRefArgument> byRef;  // a deque: calls hold the variables' addresses
    std::vector<std::string>* printed;  // where answers go; null: standard output
    std::string lastAnswer;              // "call = value" of the last call that gave a value
    void say(const std::string& line) {
        if (printed) printed->push_back(line);
        else std::printf("%s\n", line.c_str());
    }
    // Releases what the arguments of the last call held, objects in variables too.
    void clearArguments() {
        // Scalar variables hold a number where the others hold an object reference, so they are
        // skipped: setObject on them would take the number for an object. Double is listed because
        // convert() adds the entry before it refuses the type.
        held.clear();
        for (ByRefArgument& b : byRef)
            if (b.parameter.type != Type::Integer && b.parameter.type != Type::Color &&
                b.parameter.type != Type::Boolean && b.parameter.type != Type::Double)
                b.variable.setObject(nullptr);
        byRef.clear();
    }
    // When a step throws, the clearArguments() call that follows it is skipped; the arguments are
    // then released here.
    ~Context() { clearArguments(); }

    // Makes a call into the plugin, adding its time to `inCalls`.
    std::chrono::steady_clock::duration inCalls{};
    template <typename F>
    auto timed(F call) -> decltype(call()) {
        // The destructor adds the time after the returned value has been made. That serves calls
        // that return nothing and calls that throw as well, with a single return statement.
        struct Add {
            Context& context;
            std::chrono::steady_clock::time_point start;
            ~Add() { context.inCalls += std::chrono::steady_clock::now() - start; }
        } add{*this, std::chrono::steady_clock::now()};
        return call();
    }
};

std::string describe(const Parameter& p) { return p.name + " as " + p.typeName; }

const char* const kAssigned = "the value assigned";

// `what` names the value in messages: "argument 2", or "the value assigned".
Arg convert(Context& context, const std::string& where, const std::string& what, const Parameter& p,
            const std::string& text) {
    // Does not return, since fail() throws; the Arg result type just lets each case below write
    // `return wrong(...)`.
    auto wrong = [&](const std::string& wanted) -> Arg {
        fail(where + ": " + what + " (" + describe(p) + ") needs " + wanted + ", not '" + text + "'");
    };
    int64_t integer = 0;
    double real = 0;
    if (p.byRef) {
        // The variable starts as Nil, or as the integer given; the call may change it.
        context.byRef.push_back({p, {}});
        Variable& variable = context.byRef.back().variable;
        if (p.type == Type::Double) fail(where + ": byref parameter " + describe(p) + " cannot be given on the command line");
        // Nil and 0 both leave the fresh variable as it is, whatever the parameter's type, so 0 is
        // accepted even for an object.
        if (lower(text) == "nil" || (parseInteger(text, integer) && integer == 0)) return Arg(variable);
        bool scalar = p.type == Type::Integer || p.type == Type::Color || p.type == Type::Boolean;
        if (!scalar || !parseInteger(text, integer)) return wrong(scalar ? "an integer" : "Nil (a new variable)");
        // A negative number is stored as its 32-bit pattern: -1 becomes &hFFFFFFFF. Byref booleans
        // are given as integers as well, not as true or false.
        variable.words[0] = static_cast<uint32_t>(integer);
        return Arg(variable);
    }
    switch (p.type) {
    case Type::Integer:
        if (!parseInteger(text, integer)) return wrong("an integer");
        // Hexadecimal input can exceed the signed range and wraps through int32_t here: &hFFFFFFFF
        // arrives as -1.
        return Arg(static_cast<int>(static_cast<int32_t>(integer)));
    case Type::Color:
        if (!parseInteger(text, integer)) return wrong("a colour such as &hFF8000");
        return Arg(static_cast<unsigned>(integer));
    case Type::Boolean:
        if (lower(text) == "true") return Arg(true);
        if (lower(text) == "false") return Arg(false);
        return wrong("true or false");
    case Type::Double:
        if (!parseDouble(text, real) || !std::isfinite(real)) return wrong("a number");
        return Arg(real);
    case Type::Picture:
        if (lower(text) == "nil") return Arg(nullptr);
        // Passed without an entry in `held`, because the context owns the current picture and
        // takeResult() replaces it only after the call has returned.
        if (lower(text) == "current") return Arg(context.current.get());
        if (isQuoted(text)) return wrong("a picture file");
        // The picture is put into `held` before it is tested, so it already has an owner when its
        // pointer goes into the Arg.
        context.held.emplace_back(pictureFromFile(context.plugin, text));
        if (!context.held.back()) fail(where + ": no picture could be made of " + text);
        return Arg(context.held.back().get());
    case Type::MemoryBlock: {
        if (lower(text) == "nil") return Arg(nullptr);
        if (isQuoted(text)) return wrong("a file");
        std::vector<uint8_t> file = readFileBytes(text);
        // The host takes a 32-bit signed size; a larger file would be cut down by the cast below
        // while the copy still wrote all of its bytes.
        if (file.size() > static_cast<std::size_t>(INT32_MAX)) fail(where + ": " + text + " is too large");
        context.held.emplace_back(makeMemoryBlock(static_cast<int32_t>(file.size())));
        if (!context.held.back()) fail(where + ": the host could not make a memory block for " + text);
        std::copy(file.begin(), file.end(), memoryBlockBytes(context.held.back()));
        return Arg(context.held.back().get());
    }
    case Type::String: {
        std::string bytes;
        // Quotes mark literal text, used without any escapes; anything else names a file whose
        // bytes become the string. So "abc" in quotes is three bytes, while a bare abc reads the
        // file abc.
        if (isQuoted(text)) {
            bytes = text.substr(1, text.size() - 2);
        } else {
            std::vector<uint8_t> file = readFileBytes(text);
            bytes.assign(file.begin(), file.end());
        }
        context.held.emplace_back(makeString(bytes));
        return Arg(context.held.back().get());
    }
    default:
        // Types without a case of their own, such as instances of classes, have no written form
        // here, so Nil is the one value they accept.
        if (lower(text) == "nil") return Arg(nullptr);
        fail(where + ": parameter " + describe(p) + " cannot be given on the command line (only Nil)");
    }
}

// Declared ahead because show() and showObject() call each other: an object's properties may be
// objects too.
std::string showObject(HostObject object);

std::string show(const Value& v) {
    char text[64];
    switch (v.type) {
    case Type::Integer: std::snprintf(text, sizeof text, "%" PRId32, v.integer); return text;
    // Padded to six digits, so 255 shows as &h0000FF; a value with a high byte set shows more.
    case Type::Color: std::snprintf(text, sizeof text, "&h%06" PRIX32, static_cast<uint32_t>(v.integer)); return text;
    case Type::Boolean: return v.boolean() ? "true" : "false";
    // Seventeen significant digits are enough to read the same double back, at the price of
    // showing 0.1 as 0.10000000000000001.
    case Type::Double: std::snprintf(text, sizeof text, "%.17g", v.real); return text;
    case Type::String: return "a string of " + std::to_string(stringBytes(v.object).size()) + " bytes";
    case Type::MemoryBlock:
        if (!v.object) return "Nil";
        return "a memory block of " + std::to_string(memoryBlockSize(v.object)) + " bytes";
    default: return showObject(v.object);
    }
}

// An instance of one of the plugin's classes shows its properties.
std::string showObject(HostObject object) {
    if (!object) return "Nil";
    const ClassDefinition* c = instanceClass(object);
    if (!c) return "an object";
    std::string text = std::string("a ") + c->name;
    for (uint32_t i = 0; i < c->propertyCount; ++i) {
        Value property = getProperty(object, c->properties[i].name);
        // getProperty hands over the property's object; the Ref releases it once this turn has
        // added its text.
        Ref held(property.object);
        text += (i ? ", " : " (") + std::string(c->properties[i].name) + " = " + show(property);
    }
    // The opening parenthesis is written with the first property, so a class without properties
    // must not get the closing one. Two properties read: a Name (A = 1, B = 2).
    return c->propertyCount ? text + ")" : text;
}

// After a call: each byref variable as the call left it.
void showByRef(Context& context, const std::string& callText) {
    for (ByRefArgument& b : context.byRef) {
        // Integer and object are both read from the variable, and show() uses the one that fits
        // the type. `real` is not set because convert() refuses byref doubles. The object still
        // belongs to the variable.
        Value v;
        v.type = b.parameter.type;
        v.integer = b.variable.integer();
        v.object = b.variable.object();
        context.say(callText + ": " + b.parameter.name + " = " + show(v));
    }
}

// ---- Declarations --------------------------------------------------------------

struct Candidate {
    const MethodDefinition* method;
    Declaration declaration;
};

// Finds every overload in registration order, ignoring case. Each candidate points into the given
// table, so that table must outlive it.
std::vector<Candidate> named(const MethodDefinition* methods, uint32_t count, const std::string& name) {
    std::vector<Candidate> found;
    for (uint32_t i = 0; i < count; ++i) {
        Declaration d = parseDeclaration(methods[i].declaration);
        if (lower(d.name) == lower(name)) found.push_back({&methods[i], d});
    }
    return found;
}

// Each registered global is handed to named() as a table of one, which keeps the matching rule the
// same as for class methods.
std::vector<Candidate> globalsNamed(const Plugin& plugin, const std::string& name) {
    std::vector<Candidate> found;
    for (const RegistrationEvent& e : plugin.events)
        if (e.kind == RegistrationEvent::Method)
            for (Candidate& c : named(e.method, 1, name)) found.push_back(c);
    return found;
}

std::vector<Candidate> extensionMethodsNamed(const Plugin& plugin, const char* extension, const std::string& name) {
    const ClassDefinition* c = plugin.findExtension(extension);
    // An unknown extension gives an empty list, the same as a known one without the method, so
    // callers have one case to test.
    return c ? named(c->methods, c->methodCount, name) : std::vector<Candidate>{};
}

std::vector<Candidate> pictureMethodsNamed(const Plugin& plugin, const std::string& name) {
    return extensionMethodsNamed(plugin, "Picture", name);
}

// The current picture's graphics object, as a host program reaches it (p.Graphics);
// the picture owns it.
HostObject graphicsOf(HostPicture picture) {
    // The host function is looked up by name and carries no type, so this cast must match its real
    // signature. The result is used without a Ref because the picture owns it.
    auto getter = reinterpret_cast<void* (*)(void*)>(resolver()("pluginPictureGraphicsGetter"));
    HostObject graphics = getter(picture);
    if (!graphics) fail("the host gives no graphics object for the picture");
    return graphics;
}

// The overload with as many parameters as the call has arguments.
// `owner` names the class in messages; empty for the Picture methods and globals.
const Candidate& choose(const std::vector<Candidate>& candidates, const Call& call, bool wantSetter,
                        const std::string& owner = "") {
    const std::string name = owner.empty() ? call.name : owner + "." + call.name;
    std::string counts;
    // The first overload with the right count wins; types play no part. The result refers into
    // `candidates`, which the caller must keep alive. For overloads with one and three parameters,
    // a call with two arguments reports: takes 1 or 3 argument(s), not 2.
    for (const Candidate& c : candidates) {
        if (wantSetter && !c.method->setter) continue;
        if (c.declaration.parameters.size() == call.args.size()) return c;
        counts += (counts.empty() ? "" : " or ") + std::to_string(c.declaration.parameters.size());
    }
    // No counts means that no candidate was considered: each lacked a setter, or, from
    // fillFromCube(), the list was empty.
    if (counts.empty()) fail(name + " cannot be assigned to");
    fail(name + " takes " + counts + " argument(s), not " + std::to_string(call.args.size()));
}

std::vector<Arg> convertAll(Context& context, const Candidate& c, const Call& call) {
    std::vector<Arg> args;
    // choose() has already matched the two counts, so parameters[i] exists for each argument.
    for (std::size_t i = 0; i < call.args.size(); ++i)
        args.push_back(convert(context, c.declaration.name, "argument " + std::to_string(i + 1),
                               c.declaration.parameters[i], call.args[i]));
    return args;
}

// What a result means to the pipeline: a picture replaces the current one, false
// and Nil are failures, a string goes to the file named after ">", any other
// value is printed.
void takeResult(Context& context, const std::string& callText, Value value, const std::string& target) {
    // Takes ownership first, so the object is released on each failing path below as well.
    Ref object(value.object);
    // Byref variables are shown before the result is judged, so what the call stored is visible
    // even when it returned false or Nil.
    showByRef(context, callText);
    // Recorded before the failure checks, so false and Nil count as answers too and reach the
    // report of runSteps().
    if (value.type != Type::Void && value.type != Type::Picture) context.lastAnswer = callText + " = " + show(value);
    if (!target.empty() && value.type != Type::String) fail(callText + " gives no string to write to " + target);
    switch (value.type) {
    case Type::Void: return;
    case Type::Boolean:
        if (!value.boolean()) fail(callText + " failed (returned false)");
        return;
    case Type::Picture:
        if (!object) fail(callText + " failed (returned Nil)");
        context.current = std::move(object);
        return;
    case Type::String:
        // A string written to a file is not printed as well; without a target its length is
        // printed, not its contents.
        if (!target.empty()) return writeFileBytes(target, stringBytes(object));
        break;
    case Type::Integer: case Type::Color: case Type::Double:
        break;
    default:
        if (!object) fail(callText + " failed (returned Nil)");
    }
    context.say(callText + " = " + show(value));
}

// ---- Steps ---------------------------------------------------------------------

const PropertyDefinition* findProperty(const ClassDefinition* c, const std::string& name) {
    for (uint32_t i = 0; i < c->propertyCount; ++i)
        if (lower(c->properties[i].name) == lower(name)) return &c->properties[i];
    return nullptr;
}

// The type is registered as text; wrapping it in a made-up declaration, such as P as Integer, lets
// the declaration parser read it as a result type.
Type propertyType(const PropertyDefinition& p) { return parseDeclaration(std::string("P as ") + p.type).result; }

// "Table=file.cube": every point of the class's lattice, written through its setter.
void fillFromCube(Context& context, HostObject instance, const ClassDefinition* c, const Call& target,
                  const std::string& file) {
    std::vector<Candidate> tables = named(c->methods, c->methodCount, target.name);
    std::vector<uint8_t> bytes = readFileBytes(file);
    Cube cube;
    try {
        cube = parseCube(std::string(bytes.begin(), bytes.end()));
    } catch (const std::runtime_error& e) {
        fail(std::string(e.what()) + " (" + file + ")");
    }
    // Four placeholder arguments, there so that choose() picks the overload with four parameters;
    // their values are not used.
    Call point{target.name, {"0", "0", "0", "0"}};
    const Candidate& table = choose(tables, point, true, c->name);
    bool lattice = table.declaration.result == Type::Double;
    for (const Parameter& p : table.declaration.parameters) lattice = lattice && p.type == Type::Integer && !p.byRef;
    if (!lattice) fail(std::string(c->name) + "." + target.name + " is no (r, g, b, channel) table of doubles");
    // 17 * 17 * 17 points with 3 channels make 14739 setter calls. Resampling happens inside the
    // timed lambda, so its time counts as call time.
    for (int r = 0; r < kCubeLatticePoints; ++r)
        for (int g = 0; g < kCubeLatticePoints; ++g)
            for (int b = 0; b < kCubeLatticePoints; ++b)
                for (int x = 0; x < 3; ++x)
                    context.timed([&] {
                        assignMethod(context.plugin, instance, table.declaration.name, {r, g, b, x},
                                     resampleCube(cube, r, g, b, x, kCubeLatticeStep));
                    });
}

void assignToInstance(Context& context, HostObject instance, const ClassDefinition* c, const std::string& item) {
    // The split drops just the separator, so the first part's length is the position of the first
    // top-level equals sign: 17 for Table(0, 0, 0, 1)=0.5. A later one stays in the value. The
    // item must contain one, which runClass() checks.
    std::size_t equals = splitTopLevel(item, '=')[0].size();
    Call target = parseCall(item.substr(0, equals));
    std::string value = trim(item.substr(equals + 1));
    std::string where = std::string(c->name) + "." + target.name;
    // Without arguments a property is tried first, then a .cube file, and last a method, so a
    // property hides a method of the same name.
    if (target.args.empty()) {
        if (const PropertyDefinition* p = findProperty(c, target.name)) {
            Parameter parameter{p->name, propertyType(*p), p->type, false};
            return setProperty(instance, p->name, convert(context, where, kAssigned, parameter, value));
        }
        if (lower(value).size() > 5 && lower(value).substr(value.size() - 5) == ".cube")
            return fillFromCube(context, instance, c, target, value);
    }
    std::vector<Candidate> candidates = named(c->methods, c->methodCount, target.name);
    if (candidates.empty()) fail(std::string(c->name) + " has no property or method " + target.name);
    const Candidate& chosen = choose(candidates, target, true, c->name);
    // The assigned value is typed by the method's declared result, as if it were one more
    // parameter, so convert() applies the same rules and messages to it.
    Parameter parameter{"value", chosen.declaration.result, chosen.declaration.resultName, false};
    std::vector<Arg> args = convertAll(context, chosen, target);
    Arg assigned = convert(context, where, kAssigned, parameter, value);
    context.timed([&] { assignMethod(context.plugin, instance, chosen.declaration.name, args, assigned); });
}

// "ClassName Property=value Method(args)=value Call(args) ...": a new instance whose
// SourcePicture (when it has one) is the current picture; without a call, Run.
void runClass(Context& context, const ClassDefinition* c, const std::vector<std::string>& items) {
    Ref instance(newInstance(c->name));
    if (!instance) fail(std::string("the host could not make a ") + c->name);
    // Set before the items are handled, so an item such as SourcePicture=other.png can still
    // replace it.
    if (findProperty(c, "SourcePicture")) setProperty(instance, "SourcePicture", context.current.get());
    bool called = false;
    for (const std::string& item : items) {
        // Repeated spaces in the step leave empty items.
        if (item.empty()) continue;
        // Only an equals sign outside quotes and parentheses makes an assignment; one inside a
        // call's argument leaves the item a call.
        if (splitTopLevel(item, '=').size() > 1) {
            assignToInstance(context, instance, c, item);
        } else {
            Call call = parseCall(item);
            std::vector<Candidate> candidates = named(c->methods, c->methodCount, call.name);
            if (candidates.empty()) fail(std::string(c->name) + " has no method " + call.name);
            const Candidate& chosen = choose(candidates, call, false, c->name);
            std::vector<Arg> args = convertAll(context, chosen, call);
            Value v = context.timed([&] { return callMethod(context.plugin, instance, chosen.declaration.name, args); });
            takeResult(context, std::string(c->name) + "." + call.text(), v, "");
            called = true;
        }
        // Released after each item, once its result has been shown; otherwise showByRef() would
        // show this item's variables again after the next call.
        context.clearArguments();
    }
    if (!called) {
        Call run{"Run", {}};
        std::vector<Candidate> candidates = named(c->methods, c->methodCount, "Run");
        if (candidates.empty()) fail(std::string(c->name) + " has no Run: name the method to call");
        // Called for its check alone: it fails unless some Run takes no arguments.
        choose(candidates, run, false, c->name);
        Value v = context.timed([&] { return callMethod(context.plugin, instance, "Run"); });
        takeResult(context, std::string(c->name) + ".Run", v, "");
    }
    // This comes after the calls, so the destination picture also replaces a picture that one of
    // them returned. A class without this property leaves the current picture as the calls left it
    // and has its properties printed instead.
    if (findProperty(c, "DestinationPicture")) {
        Ref destination(getProperty(instance, "DestinationPicture").object);
        if (!destination) fail(std::string(c->name) + " left no DestinationPicture");
        context.current = std::move(destination);
        return;
    }
    for (uint32_t i = 0; i < c->propertyCount; ++i) {
        Value v = getProperty(instance, c->properties[i].name);
        Ref object(v.object);
        context.say(std::string(c->name) + "." + c->properties[i].name + " = " + show(v));
    }
}

void runStep(Context& context, const std::string& step) {
    std::vector<std::string> words = splitTopLevel(trim(step), ' ');
    // A class name alone that is also a method's (PaletteQVX) is the method call.
    const ClassDefinition* c = context.plugin.findClass(words[0]);
    if (c && (words.size() > 1 || (pictureMethodsNamed(context.plugin, words[0]).empty() &&
                                   globalsNamed(context.plugin, words[0]).empty()))) {
        words.erase(words.begin());
        return runClass(context, c, words);
    }
    // A step that is not a class reads as call, optional =value, optional >file. The quote and
    // parenthesis rules of splitTopLevel() let both signs appear inside arguments.
    std::vector<std::string> redirected = splitTopLevel(step, '>');
    if (redirected.size() > 2) fail("more than one '>' in: " + step);
    std::string target = redirected.size() == 2 ? trim(redirected[1]) : "";
    std::vector<std::string> sides = splitTopLevel(redirected[0], '=');
    if (sides.size() > 2) fail("more than one '=' in: " + step);
    Call call = parseCall(sides[0]);

    // Picture methods first, then those of its graphics object, then the globals.
    const char* extension = "Picture";
    std::vector<Candidate> candidates = pictureMethodsNamed(context.plugin, call.name);
    if (candidates.empty()) {
        extension = "graphics";
        candidates = extensionMethodsNamed(context.plugin, extension, call.name);
    }
    // `extension` still says graphics when neither table had the name, so this flag must be tested
    // before it.
    bool global = candidates.empty();
    if (global) candidates = globalsNamed(context.plugin, call.name);
    if (candidates.empty()) fail("unknown method " + call.name);
    if (sides.size() == 2) {
        if (global || extension != std::string("Picture")) fail(call.name + " cannot be assigned to");
        const Candidate& chosen = choose(candidates, call, true);
        std::vector<Arg> args = convertAll(context, chosen, call);
        Parameter parameter{"value", chosen.declaration.result, chosen.declaration.resultName, false};
        Arg value = convert(context, call.name, kAssigned, parameter, trim(sides[1]));
        return context.timed(
            [&] { assignMethod(context.plugin, context.current.get(), chosen.declaration.name, args, value); });
    }
    const Candidate& chosen = choose(candidates, call, false);
    std::vector<Arg> args = convertAll(context, chosen, call);
    // The object the method works on: none for a global, else the current picture or its graphics
    // object. It is a bare pointer, valid while the context keeps the picture.
    HostObject self = global ? nullptr
                      : extension == std::string("graphics") ? graphicsOf(context.current)
                                                             : context.current.get();
    Value v = context.timed([&] {
        return global ? callGlobal(context.plugin, chosen.declaration.name, args)
                      : callExtension(context.plugin, extension, self, chosen.declaration.name, args);
    });
    takeResult(context, call.text(), v, target);
}

// Means that the path can be opened for reading; a file without read permission counts as no file.
bool isFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

}  // namespace

void runSteps(Plugin& plugin, Ref& current, const std::vector<std::string>& steps, StepsReport& report) {
    Context context(plugin, std::move(current), &report.printed);
    // Runs on success and on failure alike, so after an error the caller still gets the picture as
    // it then stood, the last answer and the time spent. Without it `current` would stay empty,
    // having been moved into the context.
    auto handBack = [&] {
        current = std::move(context.current);
        report.lastAnswer = context.lastAnswer;
        report.secondsInCalls = std::chrono::duration<double>(context.inCalls).count();
    };
    try {
        for (const std::string& step : steps) {
            runStep(context, step);
            context.clearArguments();
        }
    } catch (...) {
        handBack();
        throw;
    }
    handBack();
}

void runPipeline(Plugin& plugin, const RunRequest& request) {
    Context context(plugin, Ref{}, nullptr);
    // A source that is no file but names a global method is called to make the picture.
    const std::string sourceName = trim(request.source.substr(0, request.source.find('(')));
    // An existing file wins over a global method of the same name. The name is cut at the
    // parenthesis, so a source with arguments is recognised too.
    if (!isFile(request.source) && !globalsNamed(plugin, sourceName).empty()) {
        runStep(context, request.source);
        if (!context.current) fail(request.source + " made no picture");
    } else {
        context.current = Ref(pictureFromFile(plugin, request.source));
        if (!context.current) fail("no picture could be made of " + request.source);
    }
    // A large picture shows which step it is at on a terminal.
    PictureInfo info = pictureInfo(context.current);
    // The product is taken in 64 bits, so large dimensions cannot overflow. The limit is 4194304
    // pixels, for example 2048 by 2048.
    Progress progress(static_cast<int>(request.steps.size()),
                      int64_t{info.width} * info.height >= kProgressPixels);
    for (std::size_t i = 0; i < request.steps.size(); ++i) {
        progress.at(static_cast<int>(i), request.steps[i]);
        runStep(context, request.steps[i]);
        context.clearArguments();
    }
    // Reached only when every step succeeded, so a failing step leaves no output picture written.
    // An empty name skips the writing.
    if (!request.output.empty()) writePictureFile(request.output, imageFromPicture(context.current), request.bmp);
}

}  // namespace subhost
