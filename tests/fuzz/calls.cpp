/*
 * Turns a run of bytes into a sequence of plugin calls and returns what the host found wrong with
 * them. runCalls resets the host and lets oneCall repeat until the bytes end, the call limit is
 * reached or something is found. A call draws an entry from the catalogue, builds its object and
 * arguments from the same bytes, perhaps arms faults, and puts its results into the pools of the
 * Case, where later calls pick them up. loadStandInQuickTime must run before the catalogue is
 * first used, because the weights of the draw are fixed then. caseBytes makes the input for a
 * numbered case.
 */
#include "tests/fuzz/calls.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/os.h"
#include "tests/fuzz/quickdraw_picture.h"

namespace fuzz {
namespace {

using subhost::Arg;
using subhost::Declaration;
using subhost::Ref;
using subhost::Type;
using subhost::Value;
using subhost::Variable;

// Both counters run on over all cases; runCalls does not set them back.
uint64_t gCalls = 0;
uint64_t gImported = 0;

// The fault counter of the loaded plugin's platform layer, where its build exports it.
using FailSystemCallAt = void (*)(int n);
// Looked up once, on first use, which also loads the plugin. The result is null where the symbol
// is not exported, so callers test it before they call through it.
FailSystemCallAt systemCallFaults() {
    static const auto found = reinterpret_cast<FailSystemCallAt>(os::findSymbol(plugin().library, "QVXFailSystemCallAt"));
    return found;
}

// The stand-in QuickTime's script (StandInScript), once it is loaded.
using StandInScript = void (*)(int32_t on, int32_t status, int32_t giveHandle, int32_t giveBitmap);
StandInScript gStandInScript = nullptr;

std::string lowered(std::string text) {
    // The detour through unsigned char is needed because tolower is undefined for negative values,
    // which a plain char above 127 may have.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// The bytes read in order; past their end every read gives 0.
class Bytes {
public:
    // The bytes are not copied, so the caller's buffer must outlive this reader.
    Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Lowest byte first: 01 02 00 00 gives 0x201. A word cut off by the end of the input is filled
    // up with zeros.
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t{byte()} << (8 * i);
        return w;
    }
    uint64_t wide() { return uint64_t{word()} | uint64_t{word()} << 32; }
    // One of n choices, n > 0.
    std::size_t below(std::size_t n) { return n <= 256 ? byte() % n : word() % n; }
    // After the input has ended below() gives 0, so this is then true for any n and the branches
    // meant to be rare are taken.
    bool oneIn(std::size_t n) { return below(n) == 0; }
    // N comes from the array itself, so a table can grow or shrink without a count to keep in
    // step.
    template <class T, std::size_t N>
    const T& of(const T (&table)[N]) { return table[below(N)]; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// ---- What can be called ----------------------------------------------------------

enum class Owner { Global, Picture, Graphics, Class };
// Assign goes through a method's setter, while Get and Set work on a class property.
enum class Action { Call, Assign, Get, Set };

struct Callable {
    Owner owner;
    Action action;
    std::string className;
    Declaration declaration;  // a property's value type stands as the result
    bool slow;                // screen, QuickTime: kept rare
};

bool gStandInLoaded = false;

bool isQuickTime(const std::string& name) {
    // The names are compared by prefix, so longer names that begin this way count too. The numbers
    // 25 and 9 must equal the lengths of the two literals.
    return name.compare(0, 25, "BuildPictureWithPicHandle") == 0 || name.compare(0, 9, "PicHandle") == 0;
}

bool isSlow(const std::string& name) {
    for (const char* prefix : {"Screenshot", "PaintDesktop", "NewSystemPalette", "BuildPictureWithPicHandle", "PicHandle"})
        if (name.compare(0, std::strlen(prefix), prefix) == 0) return true;
    return false;
}

void addMethods(std::vector<Callable>& all, Owner owner, const ClassDefinition* c) {
    for (uint32_t i = 0; i < c->methodCount; ++i) {
        Declaration d = subhost::parseDeclaration(c->methods[i].declaration);
        all.push_back({owner, Action::Call, c->name, d, isSlow(d.name)});
        // A method with a setter gives two entries, one to call it and one to assign to it; the
        // second is not marked slow.
        if (c->methods[i].setter) all.push_back({owner, Action::Assign, c->name, d, false});
    }
}

// Every registered entry, read once from the plugin's registrations. Slow entries
// appear once in the draw, the others four times; with the stand-in QuickTime
// loaded, the QuickDraw import's entries sixteen times, as that configuration is
// there for them.
struct Catalogue {
    std::vector<Callable> callables;
    std::vector<std::size_t> draw;
    std::vector<std::string> classes;
};

// Built on the first call and kept for the life of the program. gStandInLoaded is read during that
// build, so setting it afterwards no longer changes the weights.
const Catalogue& catalogue() {
    static const Catalogue built = [] {
        Catalogue c;
        for (const subhost::RegistrationEvent& e : plugin().events) {
            switch (e.kind) {
            case subhost::RegistrationEvent::Method: {
                Declaration d = subhost::parseDeclaration(e.method->declaration);
                c.callables.push_back({Owner::Global, Action::Call, "", d, isSlow(d.name)});
                break;
            }
            case subhost::RegistrationEvent::Extension:
                // An extension of any class other than Picture is taken as one of Graphics.
                addMethods(c.callables, std::string(e.classDefinition->name) == "Picture" ? Owner::Picture : Owner::Graphics,
                           e.classDefinition);
                break;
            case subhost::RegistrationEvent::Class: {
                const ClassDefinition* k = e.classDefinition;
                c.classes.push_back(k->name);
                addMethods(c.callables, Owner::Class, k);
                for (uint32_t i = 0; i < k->propertyCount; ++i) {
                    // The property is written out as "name as type" so the declaration parser can
                    // read it, which puts its type where a method's result type stands.
                    Declaration d = subhost::parseDeclaration(std::string(k->properties[i].name) + " as " +
                                                              k->properties[i].type);
                    c.callables.push_back({Owner::Class, Action::Get, k->name, d, false});
                    c.callables.push_back({Owner::Class, Action::Set, k->name, d, false});
                }
                break;
            }
            default: break;
            }
        }
        for (std::size_t i = 0; i < c.callables.size(); ++i)
            for (int n = gStandInLoaded && isQuickTime(c.callables[i].declaration.name) ? 16 : c.callables[i].slow ? 1 : 4;
                 n > 0; --n)
                c.draw.push_back(i);
        return c;
    }();
    return built;
}

// ---- Values ------------------------------------------------------------------------

int32_t anInteger(Bytes& in) {
    static const int32_t table[] = {0, 1, -1, 2, 3, 4, 5, 16, 17, 20, 21, 255, 256, -256, 1000, 0x10000,
                                    0x40000000, -0x40000000, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
    // A quarter of the draws is any word, a quarter lies from -8 to 39, and half comes from the
    // table of edge values.
    switch (in.below(4)) {
    case 0: return static_cast<int32_t>(in.word());
    case 1: return static_cast<int32_t>(in.below(48)) - 8;
    default: return in.of(table);
    }
}

double aDouble(Bytes& in) {
    static const double table[] = {0.0, -0.0, 0.5, 1.0, -1.0, 2.0, 45.0, 90.0, 180.0, 270.0, 360.0, -90.0, 1e-20, -1e-20,
                                   255.0, 256.0, 1e9, -1e9, 2147483648.0, -2147483649.0, 1e300, -1e300, DBL_MAX,
                                   -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
                                   -std::numeric_limits<double>::denorm_min(), HUGE_VAL, -HUGE_VAL,
                                   std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    switch (in.below(4)) {
    case 0: {
        // Any 64 bits serve as a double, which reaches NaN payloads and subnormals too. memcpy
        // moves them because reading the integer through a double pointer would be undefined.
        uint64_t bits = in.wide();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // Gives -150 to 149.75 in steps of a quarter, values that a double holds exactly.
    case 1: return (static_cast<double>(in.below(1200)) - 600.0) / 4.0;
    default: return in.of(table);
    }
}

// A boolean slot: only its low byte is the boolean.
uint32_t aBooleanSlot(Bytes& in) {
    // Several words disagree with their low byte: 0x100 is not zero yet stands for false, and
    // 0x101 stands for true.
    static const uint32_t table[] = {0, 1, 0x100, 0x101, 0xFF00, 0xFFFFFFFF, 2, 0x80, 0xFFFFFF00};
    return in.oneIn(4) ? in.word() : in.of(table);
}

uint32_t aColour(Bytes& in) {
    static const uint32_t table[] = {0, 0xFFFFFF, 0xFF000000, 0xFFFFFFFF, 0x808080, 0x010203};
    return in.oneIn(2) ? in.word() : in.of(table);
}

void putBigEndian(std::string& s, std::size_t at, uint32_t v) {
    // Overwrites four bytes that must already be in the string, highest first: 40 is stored as 00
    // 00 00 28.
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A QuickDraw picture of the kind the stand-in reads: a frame of any size, empty
// and too large ones included, colours and rectangles anywhere, now and then an
// opcode it does not know, and cut short now and then.
std::string aStandInPicture(Bytes& in) {
    static const int16_t sides[] = {0, 1, 1, 2, 3, 5, 17, 40, 255, 4097, -1, 32767};
    // Lies from -8 to 39, so rectangles may begin outside the frame; a negative value keeps its
    // two's complement bits, -8 becoming 0xFFF8.
    auto coordinate = [&in] { return static_cast<uint16_t>(static_cast<int16_t>(in.below(48)) - 8); };
    const auto top = static_cast<int16_t>(static_cast<int16_t>(in.below(12)) - 4);
    const auto left = static_cast<int16_t>(static_cast<int16_t>(in.below(12)) - 4);
    const int16_t width = in.oneIn(4) ? in.of(sides) : static_cast<int16_t>(1 + in.below(24));
    const int16_t height = in.oneIn(4) ? in.of(sides) : static_cast<int16_t>(1 + in.below(24));
    std::vector<uint16_t> opcodes;
    for (std::size_t n = in.below(5); n > 0; --n) {
        // Of twelve draws one gives opcode 0, one any word as an opcode, four a colour with its
        // three words, and the remaining six a rectangle with its four coordinates.
        switch (in.below(12)) {
        case 0: opcodes.push_back(0x0000); break;
        case 1: opcodes.push_back(static_cast<uint16_t>(in.word())); break;
        case 2: case 3: case 4: case 5:
            opcodes.insert(opcodes.end(), {0x001A, static_cast<uint16_t>(in.word()), static_cast<uint16_t>(in.word()),
                                           static_cast<uint16_t>(in.word())});
            break;
        default:
            opcodes.insert(opcodes.end(), {0x0031, coordinate(), coordinate(), coordinate(), coordinate()});
        }
    }
    // The far edges are cut to 16 bits and may wrap: top 7 with height 32767 gives 32774, stored
    // as -32762, so the bottom then lies above the top.
    std::string bytes = quickDrawPicture({top, left, static_cast<int16_t>(top + height), static_cast<int16_t>(left + width)},
                                         opcodes);
    // The length left may be anything from 0 to the full size, so a cut can also empty the string
    // or change nothing.
    if (in.oneIn(12)) bytes.resize(in.below(bytes.size() + 1));
    return bytes;
}

void putBigEndian16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
}

// A QuickDraw picture (version 2, maybe behind a file's header) of a frame of up
// to 8 x 8 anywhere, holding one 32-bit DirectBitsRect of bounds, source and
// destination of their own, then perhaps a few of its bytes changed or the end cut.
std::string aDirectBitsPicture(Bytes& in) {
    std::string s = in.oneIn(3) ? std::string(512, static_cast<char>(in.byte())) : std::string();
    // Mostly -2 to 9, close to the small frame; one time in eight it is any word, of which
    // putBigEndian16 keeps the low 16 bits.
    const auto coordinate = [&in] { return in.oneIn(8) ? in.word() : static_cast<uint32_t>(static_cast<int32_t>(in.below(12)) - 2); };
    const auto rect = [&](uint32_t top, uint32_t left, uint32_t height, uint32_t width) {
        // Written in QuickDraw's order of top, left, bottom, right, with the far edges worked out
        // from the sizes.
        for (uint32_t v : {top, left, top + height, left + width}) putBigEndian16(s, v);
    };
    const uint32_t fh = in.below(9), fw = in.below(9), bh = in.below(9), bw = in.below(9);
    putBigEndian16(s, 0);
    rect(coordinate(), coordinate(), fh, fw);
    for (uint32_t w : {0x0011u, 0x02FFu, 0x0C00u, 0xFFFFu, 0xFFFFu}) putBigEndian16(s, w);
    s.append(20, '\0');
    // The last word is the row length, four bytes a pixel, with the top bit set as a pixel map has
    // it: a width of 3 gives 0x800C.
    for (uint32_t w : {0x009Au, 0u, 0xFFu, 0x8000u | (4 * bw)}) putBigEndian16(s, w);
    rect(0, 0, bh, bw);
    for (uint32_t w : {0u, 1u, 0u, 0u, 0x48u, 0u, 0x48u, 0u, 16u, 32u, 3u, 8u, 0u, 0u, 0u, 0u, 0u, 0u}) putBigEndian16(s, w);
    rect(coordinate(), coordinate(), in.below(9), in.below(9));
    rect(coordinate(), coordinate(), in.below(9), in.below(9));
    putBigEndian16(s, 0);
    // The amount of data has to agree with the row length and bounds written above: 3 x 2 pixels
    // take 24 bytes.
    for (uint32_t i = 0; i < 4 * bw * bh; ++i) s.push_back(static_cast<char>(in.byte()));
    if (s.size() % 2) s.push_back('\0');
    putBigEndian16(s, 0x00FF);
    // Half the pictures stay as they are; in the others up to three bytes are overwritten at any
    // place, headers included.
    for (uint32_t k = in.oneIn(2) ? 0 : in.below(4); k > 0; --k) s[in.below(s.size())] = static_cast<char>(in.byte());
    // Unlike the cut in aStandInPicture, this one removes at least one byte.
    if (in.oneIn(6)) s.resize(in.below(s.size()));
    return s;
}

std::string aString(Bytes& in, bool quickDraw) {
    // When asked for, half the strings are QuickDraw pictures, split evenly between the two
    // builders.
    if (quickDraw && in.oneIn(2)) return in.oneIn(2) ? aStandInPicture(in) : aDirectBitsPicture(in);
    switch (in.below(6)) {
    case 0: return "";
    case 1: return std::string(1, '\0');
    case 2: {
        std::string s(in.below(64), '\0');
        for (char& c : s) c = static_cast<char>(in.byte());
        return s;
    }
    case 3: return std::string(256 + in.below(4000), static_cast<char>(in.byte()));
    default: {
        // A picture's binary string header whose fields lie in any way.
        static const uint32_t fields[] = {0, 1, 2, 4, 40, 44, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFD8, 0x10000};
        // At least 40 bytes, since the loop below writes fields up to offset 39 without checking
        // the length.
        std::string s(40 + in.below(200), '\0');
        s.replace(0, 4, "PPIC");
        for (std::size_t at = 4; at < 40; at += 4) putBigEndian(s, at, in.oneIn(3) ? in.word() : in.of(fields));
        // Three times in four the field at 4 is set to the string's true length, and likewise the
        // one at 20 to the header's 40 bytes. Many strings are thus consistent in these two fields
        // while the others still vary.
        if (!in.oneIn(4)) putBigEndian(s, 4, static_cast<uint32_t>(s.size()));
        if (!in.oneIn(4)) putBigEndian(s, 20, 40);
        if (in.oneIn(2)) {
            // The fields at 8 and 12 become 0 to 8 in half the strings, in place of the mostly
            // extreme values of the table.
            putBigEndian(s, 8, static_cast<uint32_t>(in.below(9)));
            putBigEndian(s, 12, static_cast<uint32_t>(in.below(9)));
        }
        return s;
    }
    }
}

// ---- The objects of one case -------------------------------------------------------

struct Case {
    // Held by reference, so the caller's limits must outlive the case.
    const Limits& limits;
    // Each Ref keeps its object alive for as long as the case runs, which is what lets oneCall
    // report an object that was released too often.
    std::vector<Ref> pictures, strings, blocks;
    // The key is the class name in lower case, so different spellings of a name share one pool;
    // look it up through lowered().
    std::map<std::string, std::vector<Ref>> instances;
    std::vector<int32_t> integersSeen;  // handles and counts results gave
    std::vector<int32_t> worlds;
    // Held by pointer so that a Variable stays where it is when the vector grows: one call may add
    // several while earlier arguments already refer to theirs.
    std::vector<std::unique_ptr<Variable>> variables;
    // Runs parallel to variables: entry i is the declared type of variable i, so the two must grow
    // together.
    std::vector<Type> variableTypes;
    std::vector<void*> deviceBitmaps;
    int instancesMade = 0;  // by the case itself, which the host counts with the plugin's
    std::string trace;
};

HostPicture newPicture(Bytes& in, Case& c) {
    static const int depths[] = {32, 32, 32, 32, 24, 16, 8, 4, 2, 1};
    const int depth = in.of(depths);
    const int kind = in.oneIn(8) ? subhost::kPrivatePixels : subhost::kPackedBitmap;
    int32_t w = 0, h = 0;
    switch (in.below(8)) {
    case 0: break;
    case 1: w = 1, h = 1 + static_cast<int32_t>(in.below(40)); break;
    case 2: w = 1 + static_cast<int32_t>(in.below(40)), h = 1; break;
    case 3: w = static_cast<int32_t>(in.below(3)), h = static_cast<int32_t>(in.below(3)); break;
    default: w = static_cast<int32_t>(in.below(24)), h = static_cast<int32_t>(in.below(24)); break;
    }
    // Replaces the size chosen above, and the long sizes below may replace it again. largeOneIn
    // must be above 0, as it ends up as a divisor.
    if (in.oneIn(c.limits.largeOneIn)) {
        w = 1 + static_cast<int32_t>(in.below(c.limits.largeSide));
        h = 1 + static_cast<int32_t>(in.below(c.limits.largeSide));
    }
    if (c.limits.longPictures && in.oneIn(4)) {
        // A long side of a few hundred thousand, or of a billion or two as a byte
        // string may give.
        const int32_t side = in.oneIn(2) ? 100000 + static_cast<int32_t>(in.below(300000))
                                         : static_cast<int32_t>(INT32_MAX - in.below(1u << 30));
        if (in.oneIn(2)) w = 0, h = side;
        else w = side, h = 0;
    }
    HostPicture p = subhost::makePicture(w, h, depth, kind);
    if (!p) return nullptr;
    // The low bit is forced on because this shift-and-xor generator would stay at 0 for ever if it
    // started there.
    uint32_t state = in.word() | 1;
    // The product is taken in 64 bits so that large sides cannot overflow it. An empty picture
    // gives 0 points, which also keeps the loop from taking a remainder by a zero side.
    const int points = static_cast<int>(std::min<int64_t>(int64_t{w} * h, 64));
    for (int i = 0; i < points; ++i) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        const int x = static_cast<int>(state % static_cast<uint32_t>(w)), y = static_cast<int>((state >> 8) % static_cast<uint32_t>(h));
        if (depth == 32) subhost::setWord(p, x, y, state);
        else if (depth >= 16) subhost::setColor(p, x, y, state & 0xFFFFFF);
        else subhost::setIndex(p, x, y, static_cast<int>(state % (1u << depth)));
    }
    // A 32-bit picture of up to 4096 pixels is filled completely, over the points set above; a
    // larger one keeps only those points, which saves time.
    if (depth == 32 && int64_t{w} * h <= 4096) {
        std::vector<uint32_t> words(static_cast<std::size_t>(w) * h);
        for (uint32_t& word : words) state ^= state << 13, state ^= state >> 17, state ^= state << 5, word = state;
        subhost::setWords(p, words);
    }
    c.trace += "  picture " + std::to_string(w) + "x" + std::to_string(h) + " depth " + std::to_string(depth) +
               " kind " + std::to_string(kind) + "\n";
    return p;
}

HostObject newInstanceOf(Case& c, const std::string& className) {
    // Counted before the attempt, so failed ones count too; injectFaults needs this number to
    // place an instance fault.
    ++c.instancesMade;
    HostObject o = subhost::newInstance(className);
    if (o) c.instances[lowered(className)].emplace_back(o);
    return o;
}

// An existing object of the pool, a new one, or null.
HostObject pictureArg(Bytes& in, Case& c) {
    if (in.oneIn(8)) return nullptr;
    // A new picture only joins the pool; the pick below is over the whole pool and may still give
    // an older one. The pointer returned is borrowed from the pool.
    if (c.pictures.empty() || in.oneIn(4)) {
        if (HostPicture p = newPicture(in, c)) c.pictures.emplace_back(p);
        else return nullptr;
    }
    return c.pictures[in.below(c.pictures.size())].get();
}

HostObject objectArg(Bytes& in, Case& c, Type type, const std::string& typeName) {
    if (type == Type::Picture) return pictureArg(in, c);
    if (in.oneIn(6)) return nullptr;
    // Indexing the map adds an empty pool for a class not met before. The pointer stays valid
    // while other classes are added, since a std::map does not move its elements.
    std::vector<Ref>* pool = type == Type::String ? &c.strings : type == Type::MemoryBlock ? &c.blocks
                                                                                         : &c.instances[lowered(typeName)];
    if (pool->empty() || in.oneIn(3)) {
        HostObject made = nullptr;
        if (type == Type::String) {
            made = subhost::makeString(aString(in, c.limits.systemFamilies));
        } else if (type == Type::MemoryBlock) {
            static const int32_t sizes[] = {0, 1, 3, 4, 255, 1020, 1023, 1024, 1025, 4096};
            made = subhost::makeMemoryBlock(in.of(sizes));
            if (made)
                for (int32_t i = 0; i < subhost::memoryBlockSize(made); i += 1 + static_cast<int32_t>(in.below(64)))
                    subhost::memoryBlockBytes(made)[i] = in.byte();
        } else {
            // newInstanceOf has already put the object into its pool, so this returns at once;
            // going on to the emplace_back below would enter it twice.
            return newInstanceOf(c, typeName);
        }
        if (!made) return nullptr;
        pool->emplace_back(made);
    }
    return (*pool)[in.below(pool->size())].get();
}

bool isObject(Type type) {
    return type == Type::Picture || type == Type::String || type == Type::MemoryBlock || type == Type::Object;
}

Variable& variableFor(Bytes& in, Case& c, const subhost::Parameter& p) {
    // The same variable again for a parameter of the same type, now and then.
    for (std::size_t i = 0; i < c.variables.size(); ++i)
        if (c.variableTypes[i] == p.type && in.oneIn(2)) return *c.variables[i];
    c.variables.push_back(std::make_unique<Variable>());
    c.variableTypes.push_back(p.type);
    Variable& v = *c.variables.back();
    if (p.type == Type::Integer || p.type == Type::Boolean || p.type == Type::Color) {
        v.words[0] = static_cast<uint32_t>(anInteger(in));
    } else if (isObject(p.type) && !in.oneIn(2)) {
        HostObject held = objectArg(in, c, p.type, p.typeName);
        // The pool's Ref has its own reference and the variable needs another, because runCalls
        // clears both separately.
        subhost::retain(held);
        v.setObject(held);
    }
    return v;
}

Arg argumentFor(Bytes& in, Case& c, const subhost::Parameter& p) {
    if (p.byRef) return Arg(variableFor(in, c, p));
    switch (p.type) {
    case Type::Integer:
        // Some integers are handles of graphics worlds of up to 8 x 8. They are noted in worlds so
        // runCalls can dispose of those still alive at the end.
        if (in.oneIn(12)) {
            static const uint32_t colours[] = {0x000000, 0xFF8000, 0xFFFFFF};
            int32_t world = subhost::makeGWorld(static_cast<int32_t>(in.below(9)), static_cast<int32_t>(in.below(9)),
                                                in.of(colours));
            c.worlds.push_back(world);
            return Arg(static_cast<int>(world));
        }
        // Offering earlier results again lets a handle returned by one call reach another that
        // takes it as a plain integer.
        if (!c.integersSeen.empty() && in.oneIn(8)) return Arg(static_cast<int>(c.integersSeen[in.below(c.integersSeen.size())]));
        return Arg(static_cast<int>(anInteger(in)));
    case Type::Boolean: return Arg(subhost::Slot{aBooleanSlot(in)});
    case Type::Color: return Arg(subhost::Slot{aColour(in)});
    case Type::Double: return Arg(aDouble(in));
    default: return Arg(objectArg(in, c, p.type, p.typeName));
    }
}

// A fault or two at a random point of the coming call.
void injectFaults(Bytes& in, Case& c) {
    if (!in.oneIn(3)) return;
    subhost::Faults& f = subhost::faults();
    // With two faults, a second draw of the same kind replaces the first.
    for (int n = 1 + static_cast<int>(in.below(2)); n > 0; --n) {
        // The fault points are absolute call numbers, so k is added to the count so far: after 7
        // calls of newPicture, k = 2 makes the ninth fail.
        const int k = 1 + static_cast<int>(in.below(3));
        switch (in.below(10)) {
        case 0: f.failNewPictureAt = subhost::callCount("newPicture") + k; break;
        case 1: f.failStringAt = subhost::callCount("REALBuildString") + k; break;
        case 2: f.failMemoryBlockAt = subhost::callCount("newMemoryBlock") + k; break;
        // The host's counter also takes in the instances the case made itself, so these are added
        // to place the fault k instances ahead.
        case 3: f.failInstanceAt = subhost::callCount("PluginNewInstance") + c.instancesMade + k; break;
        case 4: f.failMemoryLockAt = subhost::callCount("lockPictureDescription") + k; break;
        case 5: f.failPictureFromDIBAt = subhost::callCount("REALBuildPictureFromDIB") + k; break;
        case 6: f.failPictureFromGWorldAt = subhost::callCount("REALBuildPictureFromGWorld") + k; break;
        case 7: f.noGraphics = true; break;
        case 8: f.newPictureWord = in.word() | 1; break;
        default: {
            static const int depths[] = {0, 1, 8, 16, 24, 32};
            f.alterNewPictureAt = in.oneIn(2) ? 0 : subhost::callCount("newPicture") + k;
            f.newPictureDepth = in.of(depths);
            f.newPictureKind = in.oneIn(3) ? subhost::kPrivatePixels : subhost::kPackedBitmap;
            // Each side comes out one smaller, unchanged or one larger than was asked for.
            f.newPictureWidthChange = static_cast<int>(in.below(3)) - 1;
            f.newPictureHeightChange = static_cast<int>(in.below(3)) - 1;
        }
        }
    }
    c.trace += "  faults injected\n";
}

// With the system families' inputs: one of the next few system calls of the
// plugin's platform layer fails, and the stand-in QuickTime gives an answer of
// the test's choosing, now and then.
void injectSystemFaults(Bytes& in, Case& c) {
    if (!c.limits.systemFamilies) return;
    if (systemCallFaults() && in.oneIn(5)) {
        // This number counts from now on, unlike the absolute numbers in injectFaults, so nothing
        // that makes system calls in the plugin's layer should come between here and the call.
        const int n = 1 + static_cast<int>(in.below(4));
        systemCallFaults()(n);
        c.trace += "  system call " + std::to_string(n) + " from now fails\n";
    }
    if (gStandInScript && in.oneIn(6)) {
        static const int32_t statuses[] = {0, -50, 1, 0x10000, static_cast<int32_t>(0xFFFF0000), 0x10001, -2};
        const int32_t status = in.of(statuses);
        const bool handle = !in.oneIn(4), bitmap = !in.oneIn(4);
        gStandInScript(1, status, handle, bitmap);
        c.trace += "  QuickTime answers status " + std::to_string(status) + (handle ? "" : ", no handle") +
                   (bitmap ? "" : ", no bitmap") + "\n";
    }
}

// What injectSystemFaults set, undone after the call.
void clearSystemFaults() {
    // A countdown that the call did not use up would otherwise go off in a later call or during
    // the clean-up.
    if (systemCallFaults()) systemCallFaults()(0);
    if (gStandInScript) gStandInScript(0, 0, 1, 1);
}

std::string describe(const Callable& k) {
    // Indexed by the value of Action, so the order must follow that enumeration.
    static const char* actions[] = {"call ", "assign ", "get ", "set "};
    return actions[static_cast<int>(k.action)] + (k.className.empty() ? "" : k.className + ".") + k.declaration.name + "(" +
           std::to_string(k.declaration.parameters.size()) + ")";
}

std::string shown(const Arg& a) {
    // Room for the longest form: a double with 17 digits, sign and exponent takes 24 characters.
    char text[40];
    switch (a.kind) {
    case Arg::Integer: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(a.integer)); break;
    case Arg::RawSlot: std::snprintf(text, sizeof text, "&h%llX", static_cast<unsigned long long>(a.integer)); break;
    case Arg::Double: std::snprintf(text, sizeof text, "%.17g", a.real); break;
    case Arg::ByRef: return "a variable";
    default: return a.object ? "an object" : "Nil";
    }
    return text;
}

// A result joins the pool; integers are offered again as arguments.
void keep(Case& c, const Value& v, const Callable& k) {
    if (v.type == Type::Integer || v.type == Type::Color) {
        c.integersSeen.push_back(v.integer);
        // The handle goes through uint32_t so that a 64-bit pointer is not sign-extended:
        // 0x80000001 stays as it is and does not become 0xFFFFFFFF80000001. Zero means there is no
        // bitmap to delete later.
        if (k.declaration.name == "MakeHBITMAPQVX" && v.integer)
            c.deviceBitmaps.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(v.integer))));
        return;
    }
    if (!v.object) return;
    switch (v.type) {
    case Type::Picture: c.pictures.emplace_back(v.object); break;
    case Type::String: c.strings.emplace_back(v.object); break;
    case Type::MemoryBlock: c.blocks.emplace_back(v.object); break;
    default: c.instances[lowered(k.declaration.resultName)].emplace_back(v.object);
    }
}

// Compares identity, not contents, and leaves out the class instances. oneCall uses it to avoid
// entering an object into a pool a second time.
bool held(const Case& c, HostObject object) {
    for (const std::vector<Ref>* pool : {&c.pictures, &c.strings, &c.blocks})
        for (const Ref& r : *pool)
            if (r.get() == object) return true;
    return false;
}

// Whatever the audit reports besides the objects the case still holds.
void readAudit(std::vector<std::string>& found, const std::string& when) {
    for (const std::string& line : subhost::audit())
        if (line.find("still alive") == std::string::npos) found.push_back(when + ": " + line);
}

// Returns true early, without a call, when no object to call on can be had. The bytes read by then
// are spent all the same, so the loop in runCalls still moves forward.
bool oneCall(Bytes& in, Case& c, std::vector<std::string>& found) {
    const Catalogue& all = catalogue();
    const Callable& k = all.callables[all.draw[in.below(all.draw.size())]];
    HostObject self = nullptr;
    switch (k.owner) {
    case Owner::Global: break;
    // pictureArg may give null, and it is passed on, so Picture methods are also called on a null
    // picture. For Graphics and class entries a null object ends the attempt instead.
    case Owner::Picture: self = pictureArg(in, c); break;
    case Owner::Graphics: {
        if (c.pictures.empty()) return true;
        auto getter = reinterpret_cast<void* (*)(void*)>(subhost::resolver()("pluginPictureGraphicsGetter"));
        self = getter(c.pictures[in.below(c.pictures.size())].get());
        if (!self) return true;
        break;
    }
    case Owner::Class: {
        std::vector<Ref>& pool = c.instances[lowered(k.className)];
        self = pool.empty() || in.oneIn(8) ? newInstanceOf(c, k.className) : pool[in.below(pool.size())].get();
        if (!self) return true;
    }
    }
    std::vector<Arg> args;
    for (const subhost::Parameter& p : k.declaration.parameters) args.push_back(argumentFor(in, c, p));
    // The value to assign is treated as a by-value parameter of the result type, so argumentFor
    // can build it like any other argument.
    subhost::Parameter valueParameter{"value", k.declaration.result, k.declaration.resultName, false};
    const bool assigns = k.action == Action::Assign || k.action == Action::Set;
    Arg value = assigns ? argumentFor(in, c, valueParameter) : Arg(0);
    // Faults are armed only now, with the object and arguments complete; armed earlier, they could
    // go off while those are being built.
    injectFaults(in, c);
    injectSystemFaults(in, c);
    c.trace += describe(k) + " with";
    for (const Arg& a : args) c.trace += " " + shown(a);
    if (assigns) c.trace += " = " + shown(value);
    c.trace += "\n";
    // Printed and flushed before the call, so the last line names the call even if the process
    // dies in it. Clearing the text keeps it from being printed again with the next call.
    if (c.limits.trace) {
        std::fputs(c.trace.c_str(), stderr);
        std::fflush(stderr);
        c.trace.clear();
    }
    ++gCalls;
    Value v;
    switch (k.action) {
    case Action::Call:
        switch (k.owner) {
        case Owner::Global: v = subhost::callGlobal(plugin(), k.declaration.name, args); break;
        case Owner::Picture: v = subhost::callPicture(plugin(), self, k.declaration.name, args); break;
        case Owner::Graphics: v = subhost::callExtension(plugin(), k.className, self, k.declaration.name, args); break;
        case Owner::Class: v = subhost::callMethod(plugin(), self, k.declaration.name, args); break;
        }
        break;
    case Action::Assign: subhost::assignMethod(plugin(), self, k.declaration.name, args, value); break;
    case Action::Get: v = subhost::getProperty(self, k.declaration.name); break;
    case Action::Set: subhost::setProperty(self, k.declaration.name, value); break;
    }
    // A fresh Faults drops whatever did not go off, before results are kept and the next arguments
    // are built.
    subhost::faults() = subhost::Faults{};
    clearSystemFaults();
    if (v.type == Type::Picture && v.object && isQuickTime(k.declaration.name))
        ++gImported;
    keep(c, v, k);
    // What the call left in its variables is offered to the next calls.
    for (std::size_t i = 0; i < c.variables.size(); ++i)
        if (isObject(c.variableTypes[i]) && c.variableTypes[i] != Type::Object && c.variables[i]->object() &&
            !held(c, c.variables[i]->object())) {
            // Class instances are passed over by the test above because keep() files them under
            // the call's result class, which says nothing about a variable's class.
            Value made;
            made.type = c.variableTypes[i];
            made.object = c.variables[i]->object();
            // The variable keeps its reference, so the pool's new Ref needs one of its own.
            subhost::retain(made.object);
            keep(c, made, k);
        }
    readAudit(found, "after " + describe(k));
    for (const std::vector<Ref>* pool : {&c.pictures, &c.strings, &c.blocks})
        for (const Ref& r : *pool)
            if (!subhost::alive(r)) found.push_back("after " + describe(k) + ": an object the caller holds was released");
    return found.empty();
}

}  // namespace

subhost::Plugin& plugin() {
    // Loaded on first use and not unloaded, so the catalogue and symbols taken from it stay usable
    // until the program ends.
    static subhost::Plugin* loaded = subhost::load(QVX_PLUGIN_PATH);
    return *loaded;
}

uint64_t callsMade() { return gCalls; }

uint64_t picturesImported() { return gImported; }

bool loadStandInQuickTime() {
    char path[1024];
    // The path is written by the inner call, which gives its length, before the string constructor
    // reads the buffer.
    const std::string program(path, os::executablePath(path, sizeof path));
    const std::size_t cut = program.find_last_of("\\/");
    if (cut == std::string::npos) return false;
    // The separator found in the path is used again, so C:\\t\\fuzz.exe leads to
    // C:\\t\\standin\\QuickTime.qts.
    const std::string standIn = program.substr(0, cut + 1) + "standin" + program[cut] + "QuickTime.qts";
    void* library = os::loadLibrary(standIn.c_str());
    if (!library) return false;
    gStandInScript = reinterpret_cast<StandInScript>(os::findSymbol(library, "StandInScript"));
    // The library stays loaded, as gStandInScript points into it. That pointer is null if the
    // symbol is absent, and its users test for this.
    gStandInLoaded = true;
    return true;
}

std::vector<std::string> runCalls(const uint8_t* data, std::size_t size, const Limits& limits) {
    plugin();
    subhost::reset();
    std::vector<std::string> found;
    Bytes in(data, size);
    {
        // The inner block makes the case, and with it all its references, go away before the final
        // audit. The initializers follow the order of the fields in Case, so a new field needs its
        // place here too.
        Case c{limits, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0, {}};
        try {
            // Stops at the first finding, so the trace ends with the call that caused it.
            for (int n = 0; n < limits.calls && !in.done() && found.empty(); ++n) oneCall(in, c, found);
        } catch (const std::exception& e) {
            found.push_back(std::string("the host refused a call: ") + e.what());
        }
        // With limits.trace on, the lines were already printed before their calls.
        if (!found.empty() && !limits.trace) std::fputs(c.trace.c_str(), stderr);
        // Variables hold references of their own, which must be dropped here or their objects
        // would show up in the final audit.
        for (std::size_t i = 0; i < c.variables.size(); ++i)
            if (isObject(c.variableTypes[i])) c.variables[i]->setObject(nullptr);
        for (void* bitmap : c.deviceBitmaps) os::deleteDeviceBitmap(bitmap);
        // A call may have disposed of a world already, so only those still alive are disposed of
        // here.
        for (int32_t world : c.worlds)
            if (subhost::gWorldAlive(world)) subhost::disposeGWorld(world);
        // Instances first: their destructors release the pictures they hold.
        c.instances.clear();
    }
    // Nothing is filtered here: the case has let go of its objects, so one that is still alive
    // counts as a finding.
    for (const std::string& line : subhost::audit()) found.push_back("at the end: " + line);
    subhost::reset();
    return found;
}

// Depends on its arguments alone, so a case can be made again from its seed and number. maxSize
// must not be below minSize; both ends can occur, 16 and 64 giving 16 + next() % 49 bytes.
std::vector<uint8_t> caseBytes(uint64_t seed, uint64_t index, std::size_t minSize, std::size_t maxSize) {
    // splitmix64 over the seed and the case number.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + index * 0xBF58476D1CE4E5B9ull + 1;
    auto next = [&state] {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::vector<uint8_t> bytes(minSize + next() % (maxSize - minSize + 1));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(next());
    return bytes;
}

}  // namespace fuzz
