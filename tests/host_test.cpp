// The substitute host is the instrument every other suite relies on, so its
// audit, its fault injection, its declarations and its calls are checked here.
#include <cstring>

#include "platform/os.h"
#include "tests/support.h"

namespace {

using subhost::Ref;

// Exercises the substitute host from both sides. Host functions are looked up by name through the
// resolver, cast to their signatures and called as a plugin would call them; the outcome is then
// read back through the host's own inspection helpers. The audit, the fault settings and the call
// counts belong to the host as a whole, so the order matters: a fault is set before the call it
// should hit, and a report is checked before the next step changes it. The bitmap tests assemble
// their input byte by byte and hand it over in global memory.
class SubstituteHost : public HostTest {};

// Matches by substring, so callers give only the telling part of a message. The audit is taken
// anew on each call and reflects the host's state at that moment.
bool reports(const std::string& text) {
    for (const std::string& p : subhost::audit())
        if (p.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(SubstituteHost, AuditReportsLeaksLocksAndMisuse) {
    // Held as a plain handle, not in a Ref, because the test itself decides when and how often the
    // picture is released.
    HostPicture leaked = subhost::makePicture(2, 2);
    EXPECT_TRUE(reports("picture still alive"));
    subhost::release(leaked);
    EXPECT_TRUE(subhost::audit().empty());
    subhost::release(leaked);
    EXPECT_TRUE(reports("release of an object that is not alive"));
    // The misuse above was deliberate; resetting keeps its report out of the checks that follow.
    subhost::reset();

    auto lock = reinterpret_cast<int32_t (*)(void*, PictureDescription*)>(subhost::resolver()("lockPictureDescription"));
    auto unlock = reinterpret_cast<void (*)(void*)>(subhost::resolver()("unlockPictureDescription"));
    HostPicture picture = subhost::makePicture(2, 2);
    PictureDescription d{};
    lock(picture, &d);
    EXPECT_EQ(d.kind, 5);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.handle, subhost::pictureHandle(picture));
    EXPECT_TRUE(reports("description left locked"));
    // Releasing comes after the check for a description left locked, because freeing the picture
    // in that state is a different report.
    subhost::release(picture);
    EXPECT_TRUE(reports("picture freed with its description locked"));
    subhost::reset();

    HostPicture other = subhost::makePicture(1, 1);
    unlock(other);
    EXPECT_TRUE(reports("unlockPictureDescription without a lock"));
    subhost::release(other);
    subhost::reset();
}

TEST_F(SubstituteHost, FaultInjectionFailsTheNthCallOnly) {
    auto newPicture = reinterpret_cast<void* (*)(int32_t, int32_t, int32_t)>(subhost::resolver()("newPicture"));
    auto newBlock = reinterpret_cast<void* (*)(int32_t)>(subhost::resolver()("newMemoryBlock"));
    auto buildString = reinterpret_cast<void* (*)(const void*, int32_t)>(subhost::resolver()("REALBuildString"));
    // Each counter belongs to one host function and counts from one: with 2 here the first and
    // third newPicture calls succeed and only the second fails.
    subhost::faults().failNewPictureAt = 2;
    subhost::faults().failMemoryBlockAt = 1;
    subhost::faults().failStringAt = 3;
    // Declarators in one declaration are initialised from left to right, so the failing second
    // call is certain to be the one that fills `second`.
    Ref first(newPicture(1, 1, 32)), second(newPicture(1, 1, 32)), third(newPicture(1, 1, 32));
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third);
    EXPECT_FALSE(Ref(newBlock(4)));
    Ref block(newBlock(4));
    ASSERT_TRUE(block);
    EXPECT_EQ(subhost::memoryBlockSize(block), 4);
    // A new block must come zero-filled, not merely have the right size.
    EXPECT_EQ(std::memcmp(subhost::memoryBlockBytes(block), "\0\0\0\0", 4), 0);
    EXPECT_TRUE(Ref(buildString("ab", 2)));
    EXPECT_TRUE(Ref(buildString("ab", 2)));
    EXPECT_FALSE(Ref(buildString("ab", 2)));

    // These two settings do not make the call fail: it returns a picture of another kind and depth
    // than requested, here 24 bits although 32 are asked for.
    subhost::faults().newPictureKind = subhost::kPrivatePixels;
    subhost::faults().newPictureDepth = 24;
    Ref odd(newPicture(3, 3, 32));
    EXPECT_EQ(subhost::pictureInfo(odd).kind, subhost::kPrivatePixels);
    EXPECT_EQ(subhost::pictureInfo(odd).depth, 24);
}

TEST_F(SubstituteHost, StringsHaveTheInterfaceLayout) {
    // The explicit length keeps the embedded zero byte; built from the literal alone, the string
    // would end after "P".
    Ref s(subhost::makeString(std::string("P\0IC", 4)));
    const uint8_t* object = static_cast<const uint8_t*>(s.get());
    const uint8_t* buffer;
    int32_t length;
    // The pointer is read as four bytes at offset 4, so this layout holds only for a build with
    // 32-bit pointers. Copying avoids reading the object through an unrelated type.
    std::memcpy(&buffer, object + 4, 4);
    std::memcpy(&length, object + 12, 4);
    EXPECT_EQ(length, 4);
    // The characters start one byte into the buffer, hence the + 1.
    EXPECT_EQ(std::memcmp(buffer + 1, "P\0IC", 4), 0);
}

TEST_F(SubstituteHost, DeclarationsParse) {
    struct Case {
        const char* text;
        const char* name;
        std::vector<subhost::Type> parameters;
        std::vector<bool> byRef;
        subhost::Type result;
    };
    using T = subhost::Type;
    // Between them the rows show that type names match in either case, that a missing result means
    // Void, and that a class name such as PaletteQVX is reported as Object.
    const Case cases[] = {
        {"Close", "Close", {}, {}, T::Void},
        {"CloneQVX as picture", "CloneQVX", {}, {}, T::Picture},
        {"RotateQVX(angle as double,background as color) as picture", "RotateQVX", {T::Double, T::Color}, {false, false},
         T::Picture},
        {"CountColorsQVX(byref red as memoryblock, byref count as integer)", "CountColorsQVX",
         {T::MemoryBlock, T::Integer}, {true, true}, T::Void},
        {"NewPaletteQVX(count as integer) as PaletteQVX", "NewPaletteQVX", {T::Integer}, {false}, T::Object},
        {"BinaryStringtoPictureQVX(data as String) as Picture", "BinaryStringtoPictureQVX", {T::String}, {false},
         T::Picture},
    };
    for (const Case& c : cases) {
        subhost::Declaration d = subhost::parseDeclaration(c.text);
        EXPECT_EQ(d.name, c.name) << c.text;
        // Must stop the test on a mismatch, since the loop below indexes the expected lists by the
        // parsed count.
        ASSERT_EQ(d.parameters.size(), c.parameters.size()) << c.text;
        for (std::size_t i = 0; i < d.parameters.size(); ++i) {
            EXPECT_EQ(d.parameters[i].type, c.parameters[i]) << c.text;
            EXPECT_EQ(d.parameters[i].byRef, c.byRef[i]) << c.text;
        }
        EXPECT_EQ(d.result, c.result) << c.text;
    }
}

// Gives each argument its own place in the result, so a shifted or swapped word shows: 7, 0.25 and
// 3 make 7000 + 0.25 + 3 = 7003.25, and 8 is written through the pointer.
double mix(int32_t a, double b, uint32_t c, int32_t* byRef) {
    *byRef = a + 1;
    return a * 1000 + b + c;
}
uint32_t noArguments() { return 0xDEADBEEF; }

TEST_F(SubstituteHost, CallsPassWordsAsTheCallingConventionDoes) {
    int32_t out = 0;
    double b = 0.25;
    uint32_t bHalves[2];
    std::memcpy(bHalves, &b, 8);
    // One entry per 32-bit stack word: the double takes two, in memory order, and the pointer one.
    // The cast would cut off a wider pointer.
    std::vector<uint32_t> words{7, bHalves[0], bHalves[1], 3, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&out))};
    double result = 0;
    // The flag says that the function returns a double, which arrives through the last argument;
    // without it the returned word is the result, as in the call below.
    subhost::invokeWords(reinterpret_cast<void*>(mix), words, true, &result);
    EXPECT_EQ(result, 7003.25);
    EXPECT_EQ(out, 8);
    EXPECT_EQ(subhost::invokeWords(reinterpret_cast<void*>(noArguments), {}, false, &result), 0xDEADBEEFu);
}

TEST_F(SubstituteHost, DrawsPicturesOfEveryDepthInto32Bits) {
    auto getter = reinterpret_cast<void* (*)(void*)>(subhost::resolver()("pluginPictureGraphicsGetter"));
    auto dcOf = reinterpret_cast<void* (*)(void*)>(subhost::resolver()("REALGraphicsDC"));
    auto draw = reinterpret_cast<void (*)(void*, void*, const int16_t*, int32_t)>(subhost::resolver()("drawPicturePrimitive"));
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        Ref source(subhost::makePicture(9, 2, depth));
        for (int x = 0; x < 9; ++x) {
            // Up to 8 bits a pixel holds a palette index, kept in range by the remainder: at 1 bit
            // the row runs 0, 1, 0, 1. Deeper pictures take a colour; the largest, at x = 8, is
            // 0xF9FBF8 and still fits 24 bits.
            if (depth <= 8)
                subhost::setIndex(source, x, 1, x % (1 << depth));
            else
                subhost::setColor(source, x, 1, 0x1F3F7Fu * static_cast<uint32_t>(x));
        }
        Ref target(subhost::makePicture(9, 2));
        // The height comes before the width: the picture is 9 wide and 2 high, and the last two
        // values are 2 and 9.
        const int16_t rect[4] = {0, 0, 2, 9};
        draw(dcOf(getter(target)), source, rect, 0);
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(subhost::colorAt(target, x, 1), subhost::colorAt(source, x, 1)) << x;
            // Row 0 was never written in the source, so a copy with its rows swapped fails here.
            // Comparing with the source as read back also allows for the precision lost at 16
            // bits.
            EXPECT_EQ(subhost::colorAt(target, x, 0), subhost::colorAt(source, x, 0)) << x;
        }
    }
}

// ---- Packed bitmaps taken over by REALBuildPictureFromDIB ---------------------------

// A block in global memory with the given bytes, as the plugin would hand it over.
void* blockOf(const std::vector<uint8_t>& bytes) {
    void* handle = os::globalAlloc(bytes.size());
    std::memcpy(os::globalLock(handle), bytes.data(), bytes.size());
    os::globalUnlock(handle);
    return handle;
}

// Builds a byte string by chained calls, each returning the same object. Numbers are copied as
// they lie in memory, which on a little-endian machine is the order bitmaps use.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u32(uint32_t v) { return put(&v, 4); }
    Bytes& u16(uint16_t v) { return put(&v, 2); }
    Bytes& u8(uint8_t v) { return put(&v, 1); }
    Bytes& zeros(std::size_t n) { data.insert(data.end(), n, 0); return *this; }
    Bytes& put(const void* p, std::size_t n) {
        data.insert(data.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return *this;
    }
};

Bytes infoHeader(int32_t width, int32_t height, uint16_t depth, uint32_t colorsUsed = 0, uint32_t size = 40,
                 uint32_t compression = 0) {
    Bytes b;
    // The casts keep the bit pattern of negative sizes, so a height of -2, meaning rows stored
    // top-down, reaches the header intact.
    b.u32(size).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height)).u16(1).u16(depth);
    b.u32(compression).u32(0).u32(0).u32(0).u32(colorsUsed).u32(0);
    // The fields above fill exactly 40 bytes, and a longer header is padded with zeros, 84 of them
    // for size 124. A size below 40 would wrap around in this unsigned subtraction.
    return b.zeros(size - 40);
}

Bytes coreHeader(uint16_t width, uint16_t height, uint16_t depth) {
    Bytes b;
    return b.u32(12).u16(width).u16(height).u16(1).u16(depth);
}

// Copies the bytes into a fresh block for each call and does not free it, whether a picture comes
// back or not: the block passes to the host with the call.
Ref buildFromDIB(const std::vector<uint8_t>& bytes) {
    auto build = reinterpret_cast<void* (*)(void*, int32_t)>(subhost::resolver()("REALBuildPictureFromDIB"));
    return Ref(build(blockOf(bytes), 1));
}

TEST_F(SubstituteHost, BuildsPicturesFromEveryHeaderKindAndDepth) {
    // 4 bits, core header: three-byte colour entries, indexes high nibble first.
    Bytes core = coreHeader(3, 2, 4);
    // Entry i is blue i, green 16 * i, red 255, so index 1 reads back as 0xFF1001 and index 15 as
    // 0xFFF00F.
    for (int i = 0; i < 16; ++i) core.u8(static_cast<uint8_t>(i)).u8(static_cast<uint8_t>(16 * i)).u8(0xFF);  // b, g, r
    // Rows are padded to a multiple of four bytes: three 4-bit pixels take two bytes, and two
    // zeros follow.
    core.u8(0x12).u8(0x30).zeros(2);  // bottom row: 1, 2, 3
    core.u8(0xF0).u8(0x00).zeros(2);  // top row: 15, 0, 0
    // 8 bits, two colours used, rows top-down.
    Bytes indexed = infoHeader(2, -2, 8, 2);
    indexed.u32(0x00112233).u32(0x00AABBCC);
    indexed.u8(0).u8(1).zeros(2).u8(1).u8(1).zeros(2);
    // 24 bits after a 124-byte header; 16 bits (5-5-5); 32 bits; 1 bit.
    Bytes deep = infoHeader(1, 1, 24, 0, 124);
    deep.u8(0x30).u8(0x20).u8(0x10).zeros(1);
    Bytes sixteen = infoHeader(1, 1, 16);
    // Sets all five bits of the red field, which must widen to a full 0xFF.
    sixteen.u16(31 << 10).zeros(2);
    Bytes words = infoHeader(2, 1, 32);
    // The first word has a non-zero top byte, which is why its expectation compares the whole word
    // and not just the colour.
    words.u32(0x7F010203).u32(0x00040506);
    Bytes mono = infoHeader(9, 1, 1);
    // Nine pixels spill into a second byte. The leftmost pixel is the highest bit, so 0x80 twice
    // sets pixels 0 and 8 only.
    mono.u32(0).u32(0x00FFFFFF).u8(0x80).u8(0x80).zeros(2);

    // A pixel's colour as colorAt gives it, or with `word` its whole 32-bit word.
    struct Pixel {
        int32_t x, y;
        uint32_t value;
        bool word = false;
    };
    struct Case {
        const char* what;
        const Bytes& bytes;
        int32_t depth, height;
        std::vector<Pixel> pixels;
    };
    const Case cases[] = {
        {"4 bits, core header", core, 4, 2, {{0, 1, 0xFF1001u}, {2, 1, 0xFF3003u}, {0, 0, 0xFFF00Fu}}},
        {"8 bits, top-down", indexed, 8, 2, {{0, 0, 0x112233u}, {1, 0, 0xAABBCCu}, {0, 1, 0xAABBCCu}}},
        {"24 bits, 124-byte header", deep, 24, 1, {{0, 0, 0x102030u}}},
        {"16 bits", sixteen, 16, 1, {{0, 0, 0xFF0000u}}},
        {"32 bits", words, 32, 1, {{0, 0, 0x7F010203u, true}}},
        {"1 bit", mono, 1, 1, {{0, 0, 0xFFFFFFu}, {1, 0, 0u}, {8, 0, 0xFFFFFFu}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref picture = buildFromDIB(c.bytes.data);
        ASSERT_TRUE(picture);
        EXPECT_EQ(subhost::pictureInfo(picture).depth, c.depth);
        EXPECT_EQ(subhost::pictureInfo(picture).height, c.height);
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(p.word ? subhost::wordAt(picture, p.x, p.y) : subhost::colorAt(picture, p.x, p.y), p.value)
                << "at " << p.x << ", " << p.y;
    }
}

TEST_F(SubstituteHost, RefusesShortAndLyingPackedBitmapsAndStillTakesThem) {
    Bytes whole = infoHeader(2, 2, 32);
    whole.zeros(16);
    // The complete bitmap must build first; otherwise the refusal of the same bytes less one would
    // prove nothing.
    ASSERT_TRUE(buildFromDIB(whole.data));
    std::vector<uint8_t> shortBlock(whole.data.begin(), whole.data.end() - 1);
    Bytes tooManyColors = infoHeader(1, 1, 8, 257);
    // The block is long enough for all 257 entries and the row, so only the colour count, one more
    // than 8 bits can index, is left to refuse.
    tooManyColors.zeros(257 * 4 + 4);
    // Four bytes times 0x40000000 is 2^32, which is zero in 32 bits; a size computed that way
    // would seem to fit the 64 bytes present.
    Bytes wrapping = infoHeader(0x40000000, 0x40000000, 32);
    wrapping.zeros(64);
    Bytes compressed = infoHeader(1, 1, 8, 0, 40, 1);
    compressed.zeros(1024 + 4);
    Bytes oddDepth = infoHeader(1, 1, 7);
    oddDepth.zeros(1024);
    Bytes negativeWidth = infoHeader(-1, 1, 32);
    negativeWidth.zeros(64);
    Bytes shortCore = coreHeader(2, 2, 8);
    shortCore.zeros(3 * 256);  // the rows are missing
    Bytes oddHeader = infoHeader(1, 1, 32);
    // Changes the lowest byte of the header's size field from 40 to 20.
    oddHeader.data[0] = 20;  // neither a core nor an info header
    const std::vector<std::vector<uint8_t>> refused = {
        {1, 2},  // not even a header size
        std::vector<uint8_t>(whole.data.begin(), whole.data.begin() + 39),
        shortBlock, tooManyColors.data, wrapping.data, compressed.data, oddDepth.data,
        negativeWidth.data, shortCore.data, oddHeader.data,
    };
    for (std::size_t i = 0; i < refused.size(); ++i) EXPECT_FALSE(buildFromDIB(refused[i])) << "case " << i;

    // The fault counts calls from the start, including those made above, so the next call is the
    // current count plus one. The call after it must succeed again.
    subhost::faults().failPictureFromDIBAt = subhost::callCount("REALBuildPictureFromDIB") + 1;
    EXPECT_FALSE(buildFromDIB(whole.data));
    EXPECT_TRUE(buildFromDIB(whole.data));
}

TEST_F(SubstituteHost, MakesPicturesOfTwoBitsToo) {
    auto newPicture = reinterpret_cast<void* (*)(int32_t, int32_t, int32_t)>(subhost::resolver()("newPicture"));
    Ref two(newPicture(5, 1, 2));
    ASSERT_TRUE(two);
    EXPECT_EQ(subhost::pictureInfo(two).depth, 2);
    // Pixel 4 is the first in the row's second byte at four pixels to a byte, and 3 is the highest
    // index two bits hold.
    subhost::setIndex(two, 4, 0, 3);
    EXPECT_EQ(subhost::colorAt(two, 4, 0), 0xFFFFFFu);
}

// A row of a picture near the largest width takes more than 32 bits to count; such
// a picture, and one past the host's limit, is refused rather than made short.
TEST_F(SubstituteHost, RefusesPicturesWhoseRowsOrSizeDoNotFit) {
    // Several sizes come to zero in 32-bit arithmetic: a row of 0x40000000 pixels at 32 bits is
    // 2^32 bytes, and 65536 x 65536 x 4 is 2^34.
    const struct {
        int32_t width, height;
        int depth;
    } cases[] = {{0x7FFFFFFF, 1, 32}, {0x7FFFFFFF, 2, 32}, {0x40000000, 1, 32}, {0x7FFFFFFF, 2, 8},
                 {65536, 65536, 32},  {-1, 1, 32},         {1, -1, 32}};
    for (const auto& c : cases)
        EXPECT_FALSE(Ref(subhost::makePicture(c.width, c.height, c.depth))) << c.width << " x " << c.height << " x " << c.depth;
    // The same through the plugin, which asks for whatever size it is given.
    Ref palette(subhost::callGlobal(plugin(), "NewGrayPaletteQVX").object);
    EXPECT_FALSE(Ref(subhost::callMethod(plugin(), palette, "NewPicture", {0x7FFFFFFF, 2}).object));
    // A fault that makes the picture one wider or taller than the largest size asked
    // for keeps the size at the integer range's end instead of overflowing it.
    for (int* change : {&subhost::faults().newPictureWidthChange, &subhost::faults().newPictureHeightChange}) {
        *change = 1;
        // Both sides are at the maximum, so whichever of the two changes is active acts on a value
        // that cannot grow. It is set back to zero afterwards, so each pass tests one change
        // alone.
        EXPECT_FALSE(Ref(subhost::callMethod(plugin(), palette, "NewPicture", {0x7FFFFFFF, 0x7FFFFFFF}).object));
        *change = 0;
    }
}

}  // namespace
