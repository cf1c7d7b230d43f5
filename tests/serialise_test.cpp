// The byte-string picture format: the writer's exact bytes, the reader's
// acceptance rule against hostile headers, round trips, host failures, and a
// seeded mutation loop over the reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "serialise/binary_string.h"
#include "tests/support.h"

namespace {

using subhost::Ref;
using Bytes = std::vector<uint8_t>;

class Serialise : public HostTest {};

Ref toString(HostPicture picture) {
    return Ref(subhost::callGlobal(plugin(), "PicturetoBinaryStringQVX", {picture}).object);
}

Ref toPicture(HostString string) {
    return Ref(subhost::callGlobal(plugin(), "BinaryStringtoPictureQVX", {string}).object);
}

Ref stringOf(const Bytes& bytes) { return Ref(subhost::makeString(std::string(bytes.begin(), bytes.end()))); }

Bytes bytesOf(HostString string) {
    std::string s = subhost::stringBytes(string);
    return Bytes(s.begin(), s.end());
}

void putWord(Bytes& b, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A well-formed string by hand: header fields as given, `gap` bytes between the
// header and the data, total length field set to the real length.
Bytes handMade(uint32_t width, uint32_t height, const Bytes& data, uint32_t gap = 0) {
    Bytes b(40 + gap, 0);
    std::memcpy(b.data(), "PPIC", 4);
    putWord(b, 8, width);
    putWord(b, 12, height);
    putWord(b, 16, 32);
    putWord(b, 20, 40 + gap);
    for (std::size_t i = 40; i < b.size(); ++i) b[i] = 0xEE;
    b.insert(b.end(), data.begin(), data.end());
    putWord(b, 4, static_cast<uint32_t>(b.size()));
    return b;
}

std::vector<uint32_t> colours(HostPicture picture) {
    std::vector<uint32_t> all = subhost::words(picture);
    for (uint32_t& w : all) w &= 0xFFFFFF;
    return all;
}

TEST_F(Serialise, WorkedStringsByteForByte) {
    struct Case {
        int width, height;
        std::vector<uint32_t> topDown;
        Bytes expected;
    };
    const Case cases[] = {
        // Red left, blue right; spare bytes that must not be stored.
        {2, 1, {0xAAFF0000, 0x550000FF},
         {0x50, 0x50, 0x49, 0x43, 0, 0, 0, 0x2E, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0x20, 0, 0, 0, 0x28,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF}},
        // The top row comes first.
        {1, 2, {0x00123456, 0x00ABCDEF},
         {0x50, 0x50, 0x49, 0x43, 0, 0, 0, 0x2E, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x20, 0, 0, 0, 0x28,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}},
        // The header alone.
        {0, 0, {},
         {0x50, 0x50, 0x49, 0x43, 0, 0, 0, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0x28,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Ref picture = pictureOf(c.width, c.height, c.topDown);
        Ref string = toString(picture);
        ASSERT_TRUE(string);
        EXPECT_EQ(bytesOf(string), c.expected);
        EXPECT_EQ(subhost::stringEncoding(string), 0xFFFFu);
        EXPECT_EQ(subhost::references(string), 1);
    }
}

TEST_F(Serialise, RoundTripsKeepColoursAndClearTheSpareByte) {
    // Widths around the eight-pixel step, and empty pictures of either shape.
    const int sizes[][2] = {{0, 0}, {1, 1}, {7, 2}, {8, 3}, {9, 2}, {16, 1}, {23, 4}, {5, 0}, {0, 4}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        Ref picture = randomPicture(size[0], size[1], static_cast<uint32_t>(size[0] * 31 + size[1]));
        Ref string = toString(picture);
        ASSERT_TRUE(string);
        EXPECT_EQ(bytesOf(string).size(), 40u + 3u * size[0] * size[1]);
        Ref back = toPicture(string);
        ASSERT_TRUE(back);
        subhost::PictureInfo info = subhost::pictureInfo(back);
        EXPECT_EQ(info.width, size[0]);
        EXPECT_EQ(info.height, size[1]);
        EXPECT_EQ(info.depth, 32);
        EXPECT_EQ(subhost::words(back), colours(picture)) << "same colours, spare byte 0";
    }
}

TEST_F(Serialise, ReaderHonoursTheDataOffset) {
    // Two rows of two: the first data triple is the top-left pixel.
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t gap : {0u, 4u, 13u}) {
        SCOPED_TRACE(gap);
        Ref string = stringOf(handMade(2, 2, data, gap));
        Ref picture = toPicture(string);
        ASSERT_TRUE(picture);
        EXPECT_EQ(subhost::words(picture), (std::vector<uint32_t>{0x010203, 0x040506, 0x070809, 0x0A0B0C}));
    }
}

// The reader's rule: a string is read only when its pixel data lies wholly inside
// it, after the header; every other string gives null without asking the host for
// a picture.
TEST_F(Serialise, ReaderRejectsStringsWhosePixelsDoNotFitInside) {
    const Bytes good = handMade(2, 1, {1, 2, 3, 4, 5, 6});
    auto with = [&](std::size_t at, uint32_t value) {
        Bytes b = good;
        putWord(b, at, value);
        return b;
    };
    auto truncated = [](Bytes b, std::size_t size) {
        b.resize(size);
        if (size >= 8) putWord(b, 4, static_cast<uint32_t>(size));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"length field one more", with(4, 47)},
        {"length field one less", with(4, 45)},
        {"length field zero", with(4, 0)},
        {"wrong magic", [&] { Bytes b = good; b[3] = 'X'; return b; }()},
        {"lower-case magic", [&] { Bytes b = good; b[0] = 'p'; return b; }()},
        {"empty string", {}},
        {"magic alone", {'P', 'P', 'I', 'C'}},
        {"header cut short, length consistent", truncated(good, 24)},
        {"header one byte short, length consistent", truncated(good, 39)},
        {"data one byte short", truncated(good, 45)},
        {"negative width", with(8, 0xFFFFFFFF)},
        {"negative height", with(12, 0x80000000)},
        {"huge width", with(8, 0x7FFFFFFF)},
        {"huge height", with(12, 0x7FFFFFFF)},
        // 6 x 715827883 x 3 is 3 * 2^32 + 6: six bytes if counted in 32 bits.
        {"pixel bytes wrap 32 bits", handMade(6, 0x2AAAAAAB, {1, 2, 3, 4, 5, 6})},
        {"width x height wraps 32 bits", handMade(0x10000, 0x10000, {1, 2, 3})},
        {"data offset inside the header", with(20, 39)},
        {"data offset zero", with(20, 0)},
        {"data offset one past the data", with(20, 41)},
        {"data offset at the end", with(20, 46)},
        {"data offset beyond the end", with(20, 47)},
        {"data offset huge", with(20, 0xFFFFFFFF)},
        {"data offset negative as signed", with(20, 0x80000028)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref string = stringOf(c.bytes);
        EXPECT_FALSE(toPicture(string));
        EXPECT_EQ(subhost::callCount("newPicture"), 0);
        // The same bytes in a buffer of exactly their size, for the sanitizer.
        BinaryStringHeader header;
        EXPECT_FALSE(ReadBinaryStringHeader(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), header));
    }
    EXPECT_FALSE(toPicture(nullptr)) << "a null string reads as empty";
    EXPECT_EQ(subhost::callCount("newPicture"), 0);
}

TEST_F(Serialise, ReaderAcceptsDataThatFitsWhateverTheSize) {
    // No pixels at the very end of the string, and an empty picture of large height:
    // nothing to read, so nothing is read past the end.
    struct Case {
        uint32_t width, height, gap;
    };
    for (Case c : {Case{0, 0, 9}, Case{3, 0, 0}, Case{0, 0x7FFFFFFF, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " gap " << c.gap);
        Ref picture = toPicture(stringOf(handMade(c.width, c.height, {}, c.gap)));
        ASSERT_TRUE(picture);
        EXPECT_EQ(subhost::pictureInfo(picture).width, static_cast<int>(c.width));
        EXPECT_EQ(subhost::pictureInfo(picture).height, static_cast<int>(c.height));
    }
}

TEST_F(Serialise, WriterRefusesWhatItCannotWrite) {
    EXPECT_FALSE(toString(nullptr));
    Ref otherKind(subhost::makePicture(2, 2, 32, subhost::kPrivatePixels));
    EXPECT_FALSE(toString(otherKind));
    // Rows of a 24-bit picture are shorter than 32-bit words would need.
    Ref deep = pictureOf(3, 2, {1, 2, 3, 4, 5, 6}, 24);
    EXPECT_FALSE(toString(deep));
    EXPECT_EQ(subhost::callCount("REALBuildString"), 0);
    // A size whose string would exceed a 32-bit length.
    EXPECT_EQ(BinaryStringLength(2, 1), 46);
    EXPECT_EQ(BinaryStringLength(0x7FFFFFFF, 0), 40);
    EXPECT_EQ(BinaryStringLength(26754, 26754), 40 + 26754LL * 26754 * 3);
    EXPECT_EQ(BinaryStringLength(26755, 26755), -1);
    EXPECT_EQ(BinaryStringLength(0x7FFFFFFF, 0x7FFFFFFF), -1);
    EXPECT_EQ(BinaryStringLength(-1, 1), -1);
}

TEST_F(Serialise, HostFailuresGiveNullOrABlankPictureAndLeaveNothingLocked) {
    Ref picture = randomPicture(9, 3, 5);
    subhost::faults().failStringAt = 1;
    EXPECT_FALSE(toString(picture));
    EXPECT_EQ(subhost::callCount("REALSetStringEncoding"), 0);

    subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + 1;
    EXPECT_FALSE(toString(picture));
    EXPECT_EQ(subhost::callCount("REALBuildString"), 1);

    subhost::faults() = {};
    Ref string = toString(picture);
    ASSERT_TRUE(string);

    subhost::faults().failNewPictureAt = subhost::callCount("newPicture") + 1;
    EXPECT_FALSE(toPicture(string));

    // The new picture cannot be locked, is of another kind, or is not 32 bits deep:
    // it comes back as the host made it, and nothing is written into it.
    struct Fault {
        const char* what;
        subhost::Faults faults;
    };
    subhost::Faults lockFails, privateKind, shallow;
    lockFails.failMemoryLockAt = 1;
    privateKind.newPictureKind = subhost::kPrivatePixels;
    shallow.newPictureDepth = 24;
    for (const Fault& f : {Fault{"memory lock fails", lockFails}, Fault{"other kind", privateKind},
                           Fault{"24 bits", shallow}}) {
        SCOPED_TRACE(f.what);
        subhost::faults() = f.faults;
        subhost::faults().failMemoryLockAt =
            f.faults.failMemoryLockAt ? subhost::callCount("lockPictureDescription") + 1 : 0;
        Ref blank = toPicture(string);
        ASSERT_TRUE(blank);
        EXPECT_EQ(subhost::pictureInfo(blank).width, 9);
        EXPECT_EQ(subhost::descriptionLocks(blank), 0);
        if (subhost::pictureInfo(blank).kind == subhost::kPackedBitmap) {
            EXPECT_NE(subhost::colorAt(blank, 0, 0), subhost::colorAt(picture, 0, 0))
                << "what the host filled in is untouched";
        }
    }
}

TEST_F(Serialise, WriterWithoutABlockForTheBytesGivesNullAndLeavesThePictureUnlocked) {
    Ref picture = randomPicture(9, 3, 7);
    const Ref expected = toString(picture);
    ASSERT_TRUE(expected);
    // The method as linked into this program, whose global-memory allocations the
    // test can fail (the library loaded through the host keeps its own count). The
    // block for the bytes is the writer's one allocation.
    struct Case {
        int failingCall;
        bool made;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.failingCall);
        const int built = subhost::callCount("REALBuildString");
        os::failSystemCallAt(c.failingCall);
        Ref string(PicturetoBinaryStringQVX(picture));
        os::failSystemCallAt(0);
        EXPECT_EQ(static_cast<bool>(string), c.made);
        EXPECT_EQ(subhost::callCount("REALBuildString"), built + (c.made ? 1 : 0));
        if (string) {
            EXPECT_EQ(bytesOf(string), bytesOf(expected));
        }
        EXPECT_EQ(subhost::descriptionLocks(picture), 0);
    }
}

// ---- Kernels ---------------------------------------------------------------------

uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

TEST_F(Serialise, EightPixelStepsMatchThePlainLoop) {
    uint32_t state = 12345;
    for (int width = 0; width <= 27; ++width) {
        SCOPED_TRACE(width);
        const int height = 3;
        // Rows walked from the top of a bottom-up block, as the handlers lock them.
        std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
        for (uint32_t& p : pixels) p = nextRandom(state);
        PixelView view{reinterpret_cast<uint8_t*>(pixels.data() + width * (height - 1)),
                       -static_cast<intptr_t>(4 * width), width, height};
        Bytes fast(3 * pixels.size() + 1, 0x77), plain(fast);
        PackRGB(view, fast.data());
        PackRGB_ref(view, plain.data());
        EXPECT_EQ(fast, plain);
        EXPECT_EQ(fast.back(), 0x77) << "written past the end";

        std::vector<uint32_t> fastBack(pixels.size() + 1, 0xDEADBEEF), plainBack(fastBack);
        PixelView fastView = view, plainView = view;
        fastView.firstRow = reinterpret_cast<uint8_t*>(fastBack.data() + width * (height - 1));
        plainView.firstRow = reinterpret_cast<uint8_t*>(plainBack.data() + width * (height - 1));
        UnpackRGB(fast.data(), fastView);
        UnpackRGB_ref(fast.data(), plainView);
        EXPECT_EQ(fastBack, plainBack);
        EXPECT_EQ(fastBack.back(), 0xDEADBEEFu) << "written past the end";
        for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(fastBack[i], pixels[i] & 0xFFFFFF) << i;
    }
}

// ---- Fuzzing the reader ------------------------------------------------------------

// Mutates a well-formed string: header words set to boundary values, bytes
// flipped, the string cut or extended, and mostly the length field made to agree
// so that the mutation reaches the checks behind it.
Bytes mutate(uint32_t& state) {
    uint32_t width = nextRandom(state) % 11, height = nextRandom(state) % 5;
    Bytes data(3u * width * height);
    for (uint8_t& b : data) b = static_cast<uint8_t>(nextRandom(state));
    Bytes b = handMade(width, height, data, nextRandom(state) % 3 == 0 ? nextRandom(state) % 8 : 0);
    static const uint32_t boundaries[] = {0,          1,          2,          3,          39,         40,
                                          41,         44,         0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x55555556,
                                          0x2AAAAAAB, 0x10000,    0x40000000, 0x20000000, 0xFFFFFFD8};
    int edits = 1 + static_cast<int>(nextRandom(state) % 4);
    for (int e = 0; e < edits; ++e) {
        switch (nextRandom(state) % 5) {
        case 0:  // a header word to a boundary value, or that value plus the length
        {
            std::size_t at = 4 * (nextRandom(state) % 6);
            uint32_t value = boundaries[nextRandom(state) % (sizeof boundaries / sizeof *boundaries)];
            if (b.size() >= at + 4)
                putWord(b, at, nextRandom(state) % 2 ? value : value + static_cast<uint32_t>(b.size()));
            break;
        }
        case 1:  // a random byte anywhere
            if (!b.empty()) b[nextRandom(state) % b.size()] = static_cast<uint8_t>(nextRandom(state));
            break;
        case 2:  // cut
            b.resize(nextRandom(state) % (b.size() + 1));
            break;
        case 3:  // extend
            b.resize(b.size() + nextRandom(state) % 16, static_cast<uint8_t>(nextRandom(state)));
            break;
        default:  // all random
            b.resize(nextRandom(state) % 64);
            for (uint8_t& byte : b) byte = static_cast<uint8_t>(nextRandom(state));
            if (b.size() >= 4 && nextRandom(state) % 2) std::memcpy(b.data(), "PPIC", 4);
        }
    }
    if (b.size() >= 8 && nextRandom(state) % 4 != 0) putWord(b, 4, static_cast<uint32_t>(b.size()));
    return b;
}

// Each input goes through the reader twice: as a host string through the global
// method (leaks, locks), and through the header check and unpacking from a heap
// buffer of exactly its size, so that the sanitizer sees a read one byte past the
// end. QVX_FUZZ_INPUTS raises the number of inputs for a longer run; past a few
// hundred thousand inputs under qemu, also set ASAN_OPTIONS=quarantine_size_mb=16,
// or the sanitizer's quarantine of freed blocks runs out of address space.
TEST_F(Serialise, ReaderSurvivesMutatedStrings) {
    long inputs = 5000;
    if (const char* more = std::getenv("QVX_FUZZ_INPUTS")) inputs = std::strtol(more, nullptr, 10);
    uint32_t state = 0x9E3779B9;
    long accepted = 0;
    for (long i = 0; i < inputs; ++i) {
        Bytes b = mutate(state);
        int32_t length = static_cast<int32_t>(b.size());
        uint8_t* exact = static_cast<uint8_t*>(std::malloc(b.size() ? b.size() : 1));
        if (!b.empty()) std::memcpy(exact, b.data(), b.size());
        BinaryStringHeader header;
        bool ok = ReadBinaryStringHeader(exact, length, header);
        if (ok) {
            ++accepted;
            uint64_t pixelCount = uint64_t{static_cast<uint32_t>(header.width)} * static_cast<uint32_t>(header.height);
            ASSERT_LE(header.dataOffset + pixelCount * 3, uint64_t(length)) << i;
            std::vector<uint32_t> pixels(pixelCount);
            // An empty picture may have a width whose row step would not fit.
            intptr_t step = pixelCount ? 4 * static_cast<intptr_t>(header.width) : 0;
            PixelView view{reinterpret_cast<uint8_t*>(pixels.data()), step, header.width, header.height};
            UnpackRGB(exact + header.dataOffset, view);
        }
        std::free(exact);

        Ref picture = toPicture(stringOf(b));
        ASSERT_EQ(bool(picture), ok) << "input " << i;
        if (picture) {
            subhost::PictureInfo info = subhost::pictureInfo(picture);
            ASSERT_EQ(info.width, header.width) << i;
            ASSERT_EQ(info.height, header.height) << i;
            ASSERT_EQ(subhost::descriptionLocks(picture), 0) << i;
        }
    }
    // The mutations must reach the pixel copy often, not only the early rejections.
    EXPECT_GT(accepted, inputs / 20);
    std::printf("fuzzed %ld inputs, %ld accepted\n", inputs, accepted);
}

}  // namespace
