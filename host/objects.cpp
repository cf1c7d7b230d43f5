// The host's objects: pictures in global memory, strings, memory blocks, class
// instances and graphics, all reference-counted and audited.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/internal.h"
#include "platform/os.h"

namespace subhost {
namespace detail {
namespace {

// Every live object has one entry in a registry keyed by its address, holding its type and
// reference count, and handles are looked up there before they are cast. Makers register an object
// with one reference; when release takes the last one, the entry goes first and the object after
// it. Pixel access goes through asPicture, checkXY and a Rows lock, and misuse noticed on the way
// is added to gProblems, which audit returns along with whatever is still alive. The creation
// counters select which call a requested fault hits. Calling reset destroys the remaining objects
// and returns this shared state to its start.
std::vector<std::string> gProblems;
std::map<std::string, int> gCalls;
Faults gFaults;
std::set<std::string> gOmitted;
// Creation counts start at 1 with the first request, and failed requests count too. gNewPictures
// also numbers the fill pattern of new pictures.
int gNewPictures = 0, gNewStrings = 0, gNewBlocks = 0, gNewInstances = 0, gDescriptionLocks = 0, gPicturesFromDIB = 0;
// Covers header and rows together. With at least one row it also keeps the row length well inside
// 32 bits.
constexpr int64_t kMaxPictureBytes = int64_t{1} << 30;

// In 64 bits: the row of a picture near the largest width does not fit in 32.
int64_t rowBytesFor(int32_t width, int depth) { return (static_cast<int64_t>(width) * depth + 31) / 32 * 4; }

// Spreads greys evenly from black to white: at depth 4 there are 16 entries 17 apart, so entry 5
// is 85, or 0x555555. Above depth 8 the loop does not run and the palette stays zero.
void defaultPalette(PictureObject* p) {
    int entries = p->depth <= 8 ? 1 << p->depth : 0;
    for (int i = 0; i < entries; ++i) {
        uint32_t grey = static_cast<uint32_t>(i * 255 / (entries - 1));
        p->palette[i] = grey << 16 | grey << 8 | grey;
    }
}

// The pixel rows of a picture, locked for the host's own access.
class Rows {
public:
    // A global block has to be locked to get its address, while the other kinds already sit in
    // host memory. The object must not outlive the picture.
    explicit Rows(PictureObject* p) : p_(p) {
        block_ = p->kind == kPackedBitmap ? static_cast<uint8_t*>(os::globalLock(p->handle)) : p->privateBlock.data();
    }
    ~Rows() {
        // Unlocks only what was really locked, so the lock count stays balanced; audit reports a
        // count left above zero.
        if (p_->kind == kPackedBitmap && block_) os::globalUnlock(p_->handle);
    }
    // Rows lie bottom-up behind the 40-byte header, while y counts from the top. With 3 rows of 8
    // bytes, y 0 starts at byte 56 and y 2 at byte 40.
    uint8_t* row(int y) const { return block_ + 40 + static_cast<intptr_t>(p_->height - 1 - y) * p_->rowBytes; }
    uint8_t* header() const { return block_; }

private:
    PictureObject* p_;
    uint8_t* block_;
};

// Fills only the first 16 bytes of the 40-byte header. The height is written as a positive number,
// which in this format means bottom-up rows and so agrees with Rows::row. The copies by memcpy
// need no alignment.
void writeHeader(uint8_t* header, int32_t width, int32_t height, int depth) {
    auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    uint16_t planes = 1, bits = static_cast<uint16_t>(depth);
    std::memcpy(header + 12, &planes, 2);
    std::memcpy(header + 14, &bits, 2);
}

// Callers run this before they lock or compute an address; on false they return without touching
// the pixels.
bool checkXY(PictureObject* p, int x, int y) {
    if (x < 0 || y < 0 || x >= p->width || y >= p->height) {
        problem("pixel access outside the picture");
        return false;
    }
    return true;
}

}  // namespace

// A local static is built on first use, so the registry is ready whichever source file asks first.
std::map<void*, ObjectRecord>& objects() {
    static std::map<void*, ObjectRecord> all;
    return all;
}

void problem(const std::string& text) { gProblems.push_back(text); }

// The pointer leads into the map. Adding other objects leaves it valid, but erasing this entry
// ends it.
ObjectRecord* find(void* object) {
    auto it = objects().find(object);
    return it == objects().end() ? nullptr : &it->second;
}

// The address is looked up before the cast, so an unknown or freed pointer is reported without
// being read. Null takes the same path.
PictureObject* asPicture(void* object, const char* who) {
    ObjectRecord* record = find(object);
    if (!record || record->type != ObjectType::Picture) {
        problem(std::string(who) + ": not a live picture");
        return nullptr;
    }
    return static_cast<PictureObject*>(object);
}

// The single reference belongs to whoever asked for the object, who must release it.
void registerObject(void* object, ObjectType type) { objects()[object] = ObjectRecord{type, 1}; }

void countCall(const char* entryPoint) { ++gCalls[entryPoint]; }

// The count goes up before the comparison, whether or not this call fails. With failAt 3 only the
// third call fails; with 0 none does, as the first call already compares 1.
bool failNow(int& counter, int failAt) { return ++counter == failAt; }

HostPicture createPicture(int32_t width, int32_t height, int depth, int kind, int fillNumber) {
    static const int depths[] = {1, 2, 4, 8, 16, 24, 32};
    // Zero width or height is allowed and gives a picture without pixels.
    if (width < 0 || height < 0 || std::find(std::begin(depths), std::end(depths), depth) == std::end(depths))
        return nullptr;
    const int64_t row = rowBytesFor(width, depth);
    // Dividing avoids a product that could overflow even 64 bits, so this must come before the
    // multiplication below. At 20000 pixels of 32 bits a row takes 80000 bytes, and 13421 rows
    // pass while 13422 are refused.
    if (height > 0 && row > (kMaxPictureBytes - 40) / height) return nullptr;
    // A picture without rows may have a row too long for 32 bits; it is never walked.
    const int32_t rowBytes = static_cast<int32_t>(row);
    const int64_t bytes = 40 + row * height;

    auto* p = new PictureObject{kind, depth, width, height, rowBytes, nullptr, {}, {}, 0, nullptr};
    if (kind == kPackedBitmap) {
        p->handle = os::globalAlloc(static_cast<std::size_t>(bytes));
        // The picture is not registered yet, so deleting it directly is enough.
        if (!p->handle) {
            delete p;
            return nullptr;
        }
    } else {
        // Out of memory, a host makes no picture, as with global memory above.
        try {
            p->privateBlock.assign(static_cast<std::size_t>(bytes), 0);
        } catch (const std::bad_alloc&) {
            delete p;
            return nullptr;
        }
    }
    defaultPalette(p);
    Rows rows(p);
    writeHeader(rows.header(), width, height, depth);
    if (fillNumber && rowBytes / 4 > 0)  // not past a billion empty rows
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < rowBytes / 4; ++x) {
                // Here x counts 4-byte words, not pixels: at depth 8 one word covers four pixels.
                // Row lengths are multiples of 4, so the padding at the row's end is filled as
                // well.
                const uint32_t word = initialWord(fillNumber, x, y);
                std::memcpy(rows.row(y) + 4 * static_cast<intptr_t>(x), &word, 4);
            }
    // Registered last, so the failed attempts above leave no entry behind.
    registerObject(p, ObjectType::Picture);
    return p;
}

HostPicture newPictureForPlugin(int32_t width, int32_t height, int32_t depth) {
    // This also advances gNewPictures, whose new value the lines below use to choose the altered
    // picture and the fill pattern.
    if (failNow(gNewPictures, gFaults.failNewPictureAt)) return nullptr;
    int kind = kPackedBitmap;
    // Zero applies the changes to every new picture, while 3 applies them to the third alone.
    if (gFaults.alterNewPictureAt == 0 || gFaults.alterNewPictureAt == gNewPictures) {
        kind = gFaults.newPictureKind;
        if (gFaults.newPictureDepth) depth = gFaults.newPictureDepth;
        // A size changed past the integer range stays at its end.
        const auto changed = [](int32_t size, int change) {
            return static_cast<int32_t>(std::clamp<int64_t>(int64_t{size} + change, INT32_MIN, INT32_MAX));
        };
        // A size pushed below zero is left as it is here and makes createPicture return null.
        width = changed(width, gFaults.newPictureWidthChange);
        height = changed(height, gFaults.newPictureHeightChange);
    }
    const int madeDepth = depth;
    // A fixed word is used only at depth 32, because setWord ignores other depths. The pattern
    // number is then 0, which saves writing a pattern that would be overwritten at once.
    const bool filled = gFaults.newPictureWord != 0 && madeDepth == 32;
    HostPicture made = createPicture(width, height, madeDepth, kind, filled ? 0 : gNewPictures);
    if (made && filled)
        setWords(made, std::vector<uint32_t>(static_cast<std::size_t>(width) * height, gFaults.newPictureWord));
    return made;
}

HostObject newInstanceOfClass(ClassDefinition* definition) {
    if (failNow(gNewInstances, gFaults.failInstanceAt)) return nullptr;
    // One zeroed block holds the definition pointer at its start and the instance data from
    // kInstanceDataOffset on.
    void* memory = std::calloc(kInstanceDataOffset + definition->dataSize, 1);
    static_cast<InstanceObject*>(memory)->definition = definition;
    // Registered before the constructor runs, so that host calls made from the constructor already
    // find the instance alive.
    registerObject(memory, ObjectType::Instance);
    if (definition->constructor) reinterpret_cast<void (*)(void*)>(definition->constructor)(memory);
    return memory;
}

// Scales by picking one source pixel for each target pixel. Only the loop bounds are clipped to
// the target; the source position still comes from the full rectangle, so a partly hidden drawing
// keeps its scale. A source 4 wide drawn 8 wide gives sx 2 for the sixth column, 5 * 4 / 8.
void drawInto(PictureObject* target, PictureObject* source, int top, int left, int bottom, int right) {
    int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0 || source->width <= 0 || source->height <= 0) return;
    for (int y = std::max(top, 0); y < std::min(bottom, target->height); ++y) {
        int sy = static_cast<int>(static_cast<int64_t>(y - top) * source->height / h);
        for (int x = std::max(left, 0); x < std::min(right, target->width); ++x) {
            int sx = static_cast<int>(static_cast<int64_t>(x - left) * source->width / w);
            uint32_t color = colorAt(source, sx, sy);
            // setColor records a problem on indexed pictures, so these are left unchanged without
            // a message.
            if (target->depth >= 16)
                setColor(target, x, y, color);
        }
    }
}

// A packed bitmap handed over by the plugin: a 12-byte core header (16-bit size
// fields, 3-byte colour entries) or an info header of 40 bytes or more (4-byte
// entries, rows top-down when the height is negative), the colour table for
// depths up to 8 (or biClrUsed entries at any depth), then the rows. Every field
// is read only once the block is known to hold it, and every size is summed in
// 64 bits; a short block, a header that describes more than the block holds, a
// compressed bitmap or an unknown depth is refused. The block is the host's now
// and is freed either way.
HostPicture pictureFromPackedBitmap(void* handle) {
    auto* block = static_cast<uint8_t*>(os::globalLock(handle));
    if (!block) return nullptr;
    const uint64_t size = os::globalSize(handle);
    auto word32 = [block](uint64_t at) { uint32_t v; std::memcpy(&v, block + at, 4); return v; };
    auto word16 = [block](uint64_t at) { uint16_t v; std::memcpy(&v, block + at, 2); return v; };

    HostPicture result = nullptr;
    const uint32_t headerSize = size >= 4 ? word32(0) : 0;
    const bool core = headerSize == 12;
    if ((core || headerSize >= 40) && headerSize <= size) {
        int64_t width, height;
        uint32_t depth, compression = 0, colorsUsed = 0;
        if (core) {
            width = word16(4);
            height = word16(6);
            depth = word16(10);
        } else {
            width = static_cast<int32_t>(word32(4));
            height = static_cast<int32_t>(word32(8));
            depth = word16(14);
            compression = word32(16);
            colorsUsed = word32(32);
        }
        const bool topDown = height < 0;
        // Negated in 64 bits, since the lowest 32-bit height has no positive 32-bit counterpart.
        // It becomes 2147483648 and is refused by the INT32_MAX test below.
        const int64_t rows = topDown ? -height : height;
        const uint64_t entryBytes = core ? 3 : 4;
        // A count given in the header wins over the depth's full table. At depth 4 without a count
        // there are 16 entries of 4 bytes, so behind a 40-byte header the rows start at byte 104.
        const uint64_t tableEntries = colorsUsed ? colorsUsed : depth <= 8 ? uint64_t{1} << depth : 0;
        const bool known = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 24 ||
                           depth == 32;
        // The limit of 256 entries also keeps the copy below inside the palette array.
        if (known && compression == 0 && width >= 0 && rows <= INT32_MAX && tableEntries <= 256) {
            const uint64_t rowBytes = (static_cast<uint64_t>(width) * depth + 31) / 32 * 4;
            const uint64_t tableStart = headerSize;
            const uint64_t bitsStart = tableStart + tableEntries * entryBytes;
            // This sum cannot wrap: at most 2^33 - 4 bytes a row times 2^31 - 1 rows, plus a
            // header below 2^32 and a small table, stays under 2^64.
            const uint64_t needed = bitsStart + rowBytes * static_cast<uint64_t>(rows);
            if (needed <= size &&
                (result = createPicture(static_cast<int32_t>(width), static_cast<int32_t>(rows), static_cast<int>(depth),
                                        kPackedBitmap, 0))) {
                auto* p = static_cast<PictureObject*>(result);
                // Entries are stored blue, green, red. Above depth 8 a table is skipped but not
                // copied, and with a short table the remaining entries keep the grey ramp from
                // createPicture.
                for (uint64_t i = 0; i < tableEntries && depth <= 8; ++i) {
                    const uint8_t* entry = block + tableStart + i * entryBytes;
                    p->palette[i] = uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0];
                }
                Rows target(p);
                for (int64_t y = 0; y < rows; ++y) {
                    // Target rows are addressed from the top, so a bottom-up bitmap of 3 rows
                    // takes y 0 from memory row 2. Both sides round rows up to 4 bytes by the same
                    // formula, so whole rows can be copied.
                    const int64_t memoryRow = topDown ? y : rows - 1 - y;
                    std::memcpy(target.row(static_cast<int>(y)), block + bitsStart + memoryRow * rowBytes, rowBytes);
                }
            }
        }
    }
    os::globalUnlock(handle);
    os::globalFree(handle);
    return result;
}

std::vector<std::string> currentProblems() { return gProblems; }

// The caller must have erased the registry entry already, which is why the record comes in by
// value.
void destroy(void* object, ObjectRecord record) {
    switch (record.type) {
    case ObjectType::Picture: {
        auto* p = static_cast<PictureObject*>(object);
        if (p->descriptionLocks) problem("picture freed with its description locked");
        if (p->graphics) {
            // Graphics have an entry of their own; it has to go with them, or the registry would
            // keep a dead address.
            objects().erase(p->graphics);
            deleteGraphics(p->graphics);
        }
        if (p->handle) os::globalFree(p->handle);
        delete p;
        break;
    }
    case ObjectType::String: {
        auto* s = static_cast<StringObject*>(object);
        std::free(s->buffer);
        delete s;
        break;
    }
    case ObjectType::MemoryBlock: {
        auto* m = static_cast<MemoryBlockObject*>(object);
        // Bytes at an address the block does not own are left to their owner.
        if (m->owned) std::free(m->bytes);
        delete m;
        break;
    }
    case ObjectType::Instance: {
        auto* instance = static_cast<InstanceObject*>(object);
        // The destructor runs while the instance's memory still exists but its entry is gone, so
        // lookups of the instance already fail.
        if (instance->definition->destructor)
            reinterpret_cast<void (*)(void*)>(instance->definition->destructor)(object);
        std::free(object);
        break;
    }
    case ObjectType::Graphics:
        break;  // owned by its picture
    }
}

void finishDrawing(Graphics* g) {
    // Without a drawing context there is nothing to copy back, and indexed pictures cannot take
    // colours through setColor.
    if (!g->drawingContext || g->picture->depth < 16) return;
    os::finishDrawing();
    const PictureObject* p = g->picture;
    for (int32_t y = 0; y < p->height; ++y)
        for (int32_t x = 0; x < p->width; ++x) {
            // The drawing surface is read top row first with no padding between rows. The mask
            // drops the top byte, which colorAt does not return either.
            const uint32_t drawn = g->drawingPixels[static_cast<std::size_t>(y) * p->width + x] & 0xFFFFFF;
            // Only changed pixels are written. At depth 32 setColor clears the fourth byte, so
            // writing all of them would wipe that byte where nothing was drawn.
            if (drawn != subhost::colorAt(g->picture, x, y)) subhost::setColor(g->picture, x, y, drawn);
        }
}

void deleteGraphics(Graphics* g) {
    // The picture's pointer to the graphics and the registry entry are not touched here; callers
    // take care of both.
    if (g->drawingContext) os::deleteDrawingContext(g->drawingContext);
    delete g;
}

}  // namespace detail

using namespace detail;

void finishDrawing(HostObject graphics) {
    ObjectRecord* record = find(graphics);
    // Handles of another type, dead ones and null are ignored without recording a problem.
    if (record && record->type == ObjectType::Graphics) finishDrawing(static_cast<Graphics*>(graphics));
}

HostPicture makePicture(int32_t width, int32_t height, int depth, int kind) {
    return createPicture(width, height, depth, kind, 0);
}

// The result depends on the arguments alone, so the expected content of an untouched picture can
// be computed again later.
uint32_t initialWord(int number, int x, int y) {
    // A hash of the three (MurmurHash3's last steps), so that neighbours share nothing.
    uint32_t h = static_cast<uint32_t>(number) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^
                 static_cast<uint32_t>(x) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

HostString makeString(const std::string& bytes) {
    // Two extra bytes make room for the length byte in front and a zero behind the text: "abc"
    // takes 5 bytes, namely 3, a, b, c, 0.
    auto* buffer = static_cast<uint8_t*>(std::calloc(bytes.size() + 2, 1));
    if (!buffer) return nullptr;
    auto* s = new StringObject{0x52545351, buffer, 0, static_cast<int32_t>(bytes.size())};
    // One byte cannot hold more than 255, so a text of 300 bytes gets 255 here and its true length
    // in the length field.
    s->buffer[0] = static_cast<uint8_t>(bytes.size() > 255 ? 255 : bytes.size());
    if (!bytes.empty()) std::memcpy(s->buffer + 1, bytes.data(), bytes.size());
    registerObject(s, ObjectType::String);
    return s;
}

HostMemoryBlock makeMemoryBlock(int32_t size) {
    if (size < 0) return nullptr;
    // An allocation of zero bytes may return null, which would look like a failure, so an empty
    // block gets one byte while its recorded size stays 0.
    auto* bytes = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!bytes) return nullptr;
    auto* m = new MemoryBlockObject{bytes, size, true};
    registerObject(m, ObjectType::MemoryBlock);
    return m;
}

HostObject newInstance(const std::string& className) {
    // Searched from the back, so if two plugins define the same class the later one in the list is
    // used.
    for (auto it = plugins().rbegin(); it != plugins().rend(); ++it)
        if (ClassDefinition* definition = (*it)->findClass(className)) return newInstanceOfClass(definition);
    return nullptr;
}

void retain(HostObject object) {
    if (!object) return;
    // Graphics are refused because their lifetime follows their picture, not a count of their own.
    if (ObjectRecord* record = find(object); record && record->type != ObjectType::Graphics)
        ++record->references;
    else
        problem("reference added to an object that is not alive");
}

void release(HostObject object) {
    if (!object) return;
    ObjectRecord* record = find(object);
    if (!record || record->type == ObjectType::Graphics) {
        problem("release of an object that is not alive");
        return;
    }
    if (--record->references > 0) return;
    // The copy is needed because erasing the entry ends the record the pointer leads to.
    ObjectRecord copy = *record;
    // Erased before destruction, so a release of the same object from within its own class
    // destructor is reported instead of destroying it twice.
    objects().erase(object);
    destroy(object, copy);
}

int references(HostObject object) {
    ObjectRecord* record = find(object);
    return record ? record->references : 0;
}

bool alive(HostObject object) { return find(object) != nullptr; }

Ref& Ref::operator=(Ref&& other) noexcept {
    // Without this test, assigning a Ref to itself would release the object it is meant to keep.
    if (this != &other) {
        release(object_);
        object_ = other.object_;
        // The reference moves without a change of count, so the source must let go of it.
        other.object_ = nullptr;
    }
    return *this;
}

PictureInfo pictureInfo(HostPicture picture) {
    PictureObject* p = asPicture(picture, "pictureInfo");
    // A size of zero makes loops over width and height, as in words, end without a pixel access.
    if (!p) return {0, 0, 0, 0};
    return {p->kind, p->depth, p->width, p->height};
}

int descriptionLocks(HostPicture picture) {
    PictureObject* p = asPicture(picture, "descriptionLocks");
    return p ? p->descriptionLocks : 0;
}

uint32_t colorAt(HostPicture picture, int x, int y) {
    PictureObject* p = asPicture(picture, "colorAt");
    // Zero is also the value of black; only the recorded problem tells the two apart.
    if (!p || !checkXY(p, x, y)) return 0;
    Rows rows(p);
    const uint8_t* row = rows.row(y);
    switch (p->depth) {
    case 32: case 24: {
        const uint8_t* px = row + x * (p->depth / 8);
        return uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
    }
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        // Repeats the top bits in the low ones, so 5-bit values reach the whole range: 31 becomes
        // 255 and 16 becomes 132.
        auto expand = [](uint32_t five) { return five << 3 | five >> 2; };
        return expand(v >> 10 & 31) << 16 | expand(v >> 5 & 31) << 8 | expand(v & 31);
    }
    default: {
        int bitIndex = x * p->depth;
        // The leftmost pixel sits in the highest bits of its byte. At depth 4, x 3 starts at bit
        // 12, so shift is 0 and the low half of byte 1 is read.
        int shift = 8 - p->depth - bitIndex % 8;
        int index = row[bitIndex / 8] >> shift & ((1 << p->depth) - 1);
        return p->palette[index] & 0xFFFFFF;
    }
    }
}

uint32_t wordAt(HostPicture picture, int x, int y) {
    PictureObject* p = asPicture(picture, "wordAt");
    // Another depth yields 0 without a recorded problem. At depth 32 the whole word is returned,
    // including the top byte that colorAt drops.
    if (!p || !checkXY(p, x, y) || p->depth != 32) return 0;
    Rows rows(p);
    uint32_t word;
    std::memcpy(&word, rows.row(y) + 4 * x, 4);
    return word;
}

void setWord(HostPicture picture, int x, int y, uint32_t word) {
    PictureObject* p = asPicture(picture, "setWord");
    if (!p || !checkXY(p, x, y) || p->depth != 32) return;
    Rows rows(p);
    std::memcpy(rows.row(y) + 4 * x, &word, 4);
}

void setColor(HostPicture picture, int x, int y, uint32_t color) {
    PictureObject* p = asPicture(picture, "setColor");
    if (!p || !checkXY(p, x, y)) return;
    Rows rows(p);
    uint8_t* row = rows.row(y);
    uint8_t r = color >> 16 & 255, g = color >> 8 & 255, b = color & 255;
    switch (p->depth) {
    case 32: case 24: {
        uint8_t* px = row + x * (p->depth / 8);
        px[0] = b;
        px[1] = g;
        px[2] = r;
        // A caller that needs a value in the fourth byte has to use setWord.
        if (p->depth == 32) px[3] = 0;
        break;
    }
    case 16: {
        // Only the top five bits of each part survive: 200 is stored as 25 and comes back from
        // colorAt as 206.
        uint16_t v = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        std::memcpy(row + 2 * x, &v, 2);
        break;
    }
    default:
        problem("setColor on an indexed picture");
    }
}

void setIndex(HostPicture picture, int x, int y, int index) {
    PictureObject* p = asPicture(picture, "setIndex");
    if (!p || !checkXY(p, x, y) || p->depth > 8) return;
    Rows rows(p);
    uint8_t* row = rows.row(y);
    int bitIndex = x * p->depth;
    int shift = 8 - p->depth - bitIndex % 8;
    int mask = ((1 << p->depth) - 1) << shift;
    // Changes this pixel's bits and keeps its neighbours in the byte. An index too large loses its
    // high bits: at depth 2, x 1, index 5 becomes 0x50, which the mask 0x30 cuts to 0x10, index 1.
    row[bitIndex / 8] = static_cast<uint8_t>((row[bitIndex / 8] & ~mask) | ((index << shift) & mask));
}

void setPaletteEntry(HostPicture picture, int index, uint32_t color) {
    if (PictureObject* p = asPicture(picture, "setPaletteEntry"); p && index >= 0 && index < 256)
        p->palette[index] = color;
}

// Goes row by row from the top, the order setWords expects. A picture of another depth than 32
// gives zeros.
std::vector<uint32_t> words(HostPicture picture) {
    PictureInfo info = pictureInfo(picture);
    std::vector<uint32_t> all;
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) all.push_back(wordAt(picture, x, y));
    return all;
}

void setWords(HostPicture picture, const std::vector<uint32_t>& values) {
    PictureInfo info = pictureInfo(picture);
    // The count must match exactly, so a wrong list changes no pixel at all.
    if (values.size() != static_cast<std::size_t>(info.width) * info.height) {
        problem("setWords: wrong number of words");
        return;
    }
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) setWord(picture, x, y, values[static_cast<std::size_t>(y) * info.width + x]);
}

void* pictureHandle(HostPicture picture) {
    PictureObject* p = asPicture(picture, "pictureHandle");
    // Pictures kept in host memory have no handle and give null too. The handle stays the
    // picture's, which frees it on destruction.
    return p ? p->handle : nullptr;
}

std::string stringBytes(HostString string) {
    ObjectRecord* record = find(string);
    if (!record || record->type != ObjectType::String) return {};
    auto* s = static_cast<StringObject*>(string);
    // Uses the length field rather than the length byte or a terminator, so long texts and zeros
    // inside the text come through whole.
    return std::string(reinterpret_cast<const char*>(s->buffer + 1), static_cast<std::size_t>(s->length));
}

uint32_t stringEncoding(HostString string) {
    ObjectRecord* record = find(string);
    return record && record->type == ObjectType::String ? static_cast<StringObject*>(string)->encoding : 0;
}

uint8_t* memoryBlockBytes(HostMemoryBlock block) {
    ObjectRecord* record = find(block);
    return record && record->type == ObjectType::MemoryBlock ? static_cast<MemoryBlockObject*>(block)->bytes : nullptr;
}

// A size of -1 can mean either that this is no live block or that the block was made over an
// address it does not own.
int32_t memoryBlockSize(HostMemoryBlock block) {
    ObjectRecord* record = find(block);
    return record && record->type == ObjectType::MemoryBlock ? static_cast<MemoryBlockObject*>(block)->size : -1;
}

void* instanceData(HostObject instance) {
    ObjectRecord* record = find(instance);
    if (!record || record->type != ObjectType::Instance) return nullptr;
    // The pointer leads into the instance's own allocation and ends with it.
    return static_cast<uint8_t*>(instance) + static_cast<InstanceObject*>(instance)->definition->dataOffset;
}

const ClassDefinition* instanceClass(HostObject instance) {
    ObjectRecord* record = find(instance);
    if (!record || record->type != ObjectType::Instance) return nullptr;
    return static_cast<InstanceObject*>(instance)->definition;
}

std::vector<std::string> audit() {
    // Works on a copy, so the recorded problems are still there for a later call.
    std::vector<std::string> found = gProblems;
    auditGWorlds(found);
    for (auto& [object, record] : objects()) {
        if (record.type == ObjectType::Graphics) continue;
        // Indexed by the numeric value of ObjectType, so the names must keep the order of that
        // type.
        static const char* names[] = {"picture", "string", "memory block", "instance", "graphics"};
        found.push_back(std::string(names[static_cast<int>(record.type)]) + " still alive with " +
                        std::to_string(record.references) + " reference(s)");
        if (record.type == ObjectType::Picture) {
            auto* p = static_cast<PictureObject*>(object);
            if (p->descriptionLocks) found.push_back("picture description left locked");
            if (p->handle && os::globalLockCount(p->handle) > 0) found.push_back("picture memory left locked");
        }
    }
    return found;
}

void reset() {
    // Starts over from the registry each time, because a class destructor may release other
    // objects and erase their entries, which would break an iterator kept across turns.
    while (!objects().empty()) {
        auto it = objects().begin();
        // Graphics go with their pictures; drop instances first, as their
        // destructors may release pictures.
        for (auto i = objects().begin(); i != objects().end(); ++i)
            if (i->second.type == ObjectType::Instance) {
                it = i;
                break;
            }
        if (it->second.type == ObjectType::Graphics) {
            auto* g = static_cast<Graphics*>(it->first);
            // The map is ordered by address, so graphics can come up before their picture.
            // Clearing the pointer keeps destroy from deleting them a second time.
            g->picture->graphics = nullptr;
            objects().erase(it);
            deleteGraphics(g);
            continue;
        }
        void* object = it->first;
        ObjectRecord record = it->second;
        objects().erase(it);
        if (record.type == ObjectType::Picture) static_cast<PictureObject*>(object)->descriptionLocks = 0;
        destroy(object, record);
    }
    disposeAllGWorlds();
    // Cleared only after the objects are gone, since destroying them can itself record problems.
    gProblems.clear();
    gCalls.clear();
    gFaults = Faults{};
    gOmitted.clear();
    gNewPictures = gNewStrings = gNewBlocks = gNewInstances = gDescriptionLocks = gPicturesFromDIB = 0;
}

Faults& faults() { return gFaults; }
std::set<std::string>& omittedEntryPoints() { return gOmitted; }

int callCount(const std::string& entryPoint) {
    // Looked up with find, as indexing would add an entry for a name that was merely asked about.
    auto it = gCalls.find(entryPoint);
    return it == gCalls.end() ? 0 : it->second;
}

int totalCalls() {
    int total = 0;
    for (auto& [name, count] : gCalls) total += count;
    return total;
}

namespace detail {
// Handed out by reference so that code elsewhere can count with failNow, while reset still clears
// all of them here.
int& newStringCounter() { return gNewStrings; }
int& newBlockCounter() { return gNewBlocks; }
int& descriptionLockCounter() { return gDescriptionLocks; }
int& pictureFromDIBCounter() { return gPicturesFromDIB; }
}  // namespace detail

}  // namespace subhost
