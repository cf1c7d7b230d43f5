// The substitute host is the instrument every other suite relies on, so its
// audit, its fault injection, its declarations and its calls are checked here.
#include <cstring>

#include "tests/support.h"

namespace {

using subhost::Ref;

class SubstituteHost : public HostTest {};

bool reports(const std::string& text) {
    for (const std::string& p : subhost::audit())
        if (p.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(SubstituteHost, AuditReportsLeaksLocksAndMisuse) {
    HostPicture leaked = subhost::makePicture(2, 2);
    EXPECT_TRUE(reports("picture still alive"));
    subhost::release(leaked);
    EXPECT_TRUE(subhost::audit().empty());
    subhost::release(leaked);
    EXPECT_TRUE(reports("release of an object that is not alive"));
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
    subhost::faults().failNewPictureAt = 2;
    subhost::faults().failMemoryBlockAt = 1;
    subhost::faults().failStringAt = 3;
    Ref first(newPicture(1, 1, 32)), second(newPicture(1, 1, 32)), third(newPicture(1, 1, 32));
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third);
    EXPECT_FALSE(Ref(newBlock(4)));
    Ref block(newBlock(4));
    ASSERT_TRUE(block);
    EXPECT_EQ(subhost::memoryBlockSize(block), 4);
    EXPECT_EQ(std::memcmp(subhost::memoryBlockBytes(block), "\0\0\0\0", 4), 0);
    EXPECT_TRUE(Ref(buildString("ab", 2)));
    EXPECT_TRUE(Ref(buildString("ab", 2)));
    EXPECT_FALSE(Ref(buildString("ab", 2)));

    subhost::faults().newPictureKind = subhost::kPrivatePixels;
    subhost::faults().newPictureDepth = 24;
    Ref odd(newPicture(3, 3, 32));
    EXPECT_EQ(subhost::pictureInfo(odd).kind, subhost::kPrivatePixels);
    EXPECT_EQ(subhost::pictureInfo(odd).depth, 24);
}

TEST_F(SubstituteHost, StringsHaveTheInterfaceLayout) {
    Ref s(subhost::makeString(std::string("P\0IC", 4)));
    const uint8_t* object = static_cast<const uint8_t*>(s.get());
    const uint8_t* buffer;
    int32_t length;
    std::memcpy(&buffer, object + 4, 4);
    std::memcpy(&length, object + 12, 4);
    EXPECT_EQ(length, 4);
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
        ASSERT_EQ(d.parameters.size(), c.parameters.size()) << c.text;
        for (std::size_t i = 0; i < d.parameters.size(); ++i) {
            EXPECT_EQ(d.parameters[i].type, c.parameters[i]) << c.text;
            EXPECT_EQ(d.parameters[i].byRef, c.byRef[i]) << c.text;
        }
        EXPECT_EQ(d.result, c.result) << c.text;
    }
}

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
    std::vector<uint32_t> words{7, bHalves[0], bHalves[1], 3, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&out))};
    double result = 0;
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
            if (depth <= 8)
                subhost::setIndex(source, x, 1, x % (1 << depth));
            else
                subhost::setColor(source, x, 1, 0x1F3F7Fu * static_cast<uint32_t>(x));
        }
        Ref target(subhost::makePicture(9, 2));
        const int16_t rect[4] = {0, 0, 2, 9};
        draw(dcOf(getter(target)), source, rect, 0);
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(subhost::colorAt(target, x, 1), subhost::colorAt(source, x, 1)) << x;
            EXPECT_EQ(subhost::colorAt(target, x, 0), subhost::colorAt(source, x, 0)) << x;
        }
    }
}

}  // namespace
