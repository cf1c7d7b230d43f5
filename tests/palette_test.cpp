// Palettes: the factories' tables, the class's accessors, its distinct-colour
// count and the pictures it makes, driven through the host by name.
#include <algorithm>
#include <cstring>

#include "palette/palette_tables.h"
#include "platform/os.h"
#include "platform/test_screen.h"
#include "tests/support.h"

namespace {

using subhost::Ref;

class Palettes : public HostTest {
protected:
    void TearDown() override {
        testscreen::restoreDisplay();
        HostTest::TearDown();
    }
    static Ref make(const char* factory, const std::vector<subhost::Arg>& args = {}) {
        return Ref(subhost::callGlobal(plugin(), factory, args).object);
    }
    static int32_t count(HostObject palette) { return subhost::getProperty(palette, "Count").integer; }
    static uint32_t col(HostObject palette, int i) {
        return static_cast<uint32_t>(subhost::callMethod(plugin(), palette, "Col", {i}).integer);
    }
    static int32_t countColors(HostObject palette) {
        return subhost::callMethod(plugin(), palette, "CountColors").integer;
    }
    static std::vector<uint32_t> entries(HostObject palette) {
        std::vector<uint32_t> all;
        for (int i = 0; i < 256; ++i) all.push_back(col(palette, i));
        return all;
    }
};

struct FactoryCase {
    const char* factory;
    int32_t distinct;
    std::vector<std::pair<int, uint32_t>> entries;  // entry, colour
};

TEST_F(Palettes, FactoriesFillTheirTables) {
    const FactoryCase cases[] = {
        {"NewGrayPaletteQVX", 256, {{0, 0}, {1, 0x010101}, {128, 0x808080}, {255, 0xFFFFFF}}},
        {"NewRedPaletteQVX", 256, {{1, 0x010000}, {200, 0xC80000}, {255, 0xFF0000}}},
        {"NewGreenPaletteQVX", 256, {{1, 0x000100}, {200, 0x00C800}}},
        {"NewBluePaletteQVX", 256, {{1, 0x000001}, {200, 0x0000C8}}},
        {"NewWebPaletteQVX", 216,
         {{0, 0xFFFFFF}, {1, 0xFFFFCC}, {5, 0xFFFF00}, {6, 0xFFCCFF}, {36, 0xCCFFFF}, {214, 0x000033}, {215, 0},
          {216, 0}, {255, 0}}},
        {"NewPalmPaletteQVX", 230,
         {{0, 0xFFFFFF}, {1, 0xFFCCFF}, {6, 0xFFFFCC}, {18, 0xCCFFFF}, {107, 0x000099}, {108, 0xFFFF66},
          {214, 0x003300}, {215, 0x111111}, {225, 0xCCCCCC}, {229, 0x008888}, {230, 0}, {255, 0}}},
        {"NewWindowsPaletteQVX", 256,
         {{0, 0xFFFFFF}, {7, 0x800080}, {14, 0xC0C0C0}, {15, 0xFF0000}, {27, 0xC0DCC0}, {40, 0xF5F5F5},
          {41, 0x031303}, {100, 0xEBEB24}, {161, 0x120A03}, {208, 0xFFEEEE}, {209, 0x120C08}, {232, 0x121418},
          {241, 0x10140F}, {251, 0x0B0404}, {254, 0xA0A0A4}, {255, 0}}},
    };
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.factory);
        Ref palette = make(c.factory);
        ASSERT_TRUE(palette);
        EXPECT_EQ(subhost::references(palette), 1);
        EXPECT_EQ(count(palette), 256);
        EXPECT_EQ(countColors(palette), c.distinct);
        for (const auto& [entry, colour] : c.entries) EXPECT_EQ(col(palette, entry), colour) << "entry " << entry;
    }
}

TEST_F(Palettes, WebCubeAndPalmTableFollowTheirRules) {
    Ref web = make("NewWebPaletteQVX"), palm = make("NewPalmPaletteQVX");
    std::vector<uint32_t> webEntries = entries(web), palmEntries = entries(palm);
    auto level = [](int step) { return static_cast<uint32_t>(255 - 51 * step); };
    for (int m = 0; m < 216; ++m)
        ASSERT_EQ(webEntries[m], level(m / 36) << 16 | level(m / 6 % 6) << 8 | level(m % 6)) << m;
    for (int m = 0; m < 215; ++m)
        ASSERT_EQ(palmEntries[m], level(m % 108 / 18) << 16 | level(m % 6) << 8 | level(3 * (m / 108) + m % 18 / 6)) << m;
    EXPECT_EQ(std::count(palmEntries.begin(), palmEntries.begin() + 215, 0u), 0) << "black is left out of the cube";
}

TEST_F(Palettes, ConstructorGivesCount256AndTheReservedWord) {
    Ref palette(subhost::newInstance("PaletteQVX"));
    ASSERT_TRUE(palette);
    const uint8_t* data = static_cast<const uint8_t*>(subhost::instanceData(palette));
    int32_t words[2];
    std::memcpy(words, data, 8);
    EXPECT_EQ(words[0], 256);
    EXPECT_EQ(words[1], -1);
    EXPECT_EQ(entries(palette), std::vector<uint32_t>(256, 0u));
    subhost::callMethod(plugin(), palette, "Close");
    EXPECT_EQ(count(palette), 256) << "Close changes nothing";
}

TEST_F(Palettes, ColWrapsItsIndexToEightBits) {
    Ref palette = make("NewGrayPaletteQVX");
    EXPECT_EQ(col(palette, 256), 0u);
    EXPECT_EQ(col(palette, -1), 0xFFFFFFu);
    EXPECT_EQ(col(palette, 0x12345), 0x454545u);
    subhost::assignMethod(plugin(), palette, "Col", {300}, 0xABCDEFu);
    EXPECT_EQ(col(palette, 44), 0xABCDEFu);
    subhost::assignMethod(plugin(), palette, "Col", {-256}, 0x01020304u);
    EXPECT_EQ(col(palette, 0), 0x01020304u) << "stored unchanged, top byte too";
}

TEST_F(Palettes, MemIsABlockOverTheTableItself) {
    Ref palette = make("NewRedPaletteQVX");
    Ref block(subhost::callMethod(plugin(), palette, "Mem").object);
    ASSERT_TRUE(block);
    uint8_t* bytes = subhost::memoryBlockBytes(block);
    EXPECT_EQ(bytes, static_cast<uint8_t*>(subhost::instanceData(palette)) + 8);
    EXPECT_EQ(bytes[4 * 3 + 2], 3) << "entry 3, red byte, little-endian";
    const uint32_t written = 0x00123456;
    std::memcpy(bytes + 4 * 7, &written, 4);
    EXPECT_EQ(col(palette, 7), written);
}

TEST_F(Palettes, CountColorsOverTheFirstCountEntries) {
    struct Case {
        int32_t count;
        int32_t distinct;
    };
    // NewPaletteQVX leaves every entry black.
    for (const Case& c : {Case{5, 1}, Case{0, 0}, Case{1, 1}, Case{-3, -3}, Case{256, 1}, Case{100000, 1}}) {
        Ref palette = make("NewPaletteQVX", {c.count});
        ASSERT_TRUE(palette);
        EXPECT_EQ(count(palette), c.count);
        EXPECT_EQ(countColors(palette), c.distinct) << c.count;
    }
    // Above 256 the count reads no further than entry 255.
    Ref grey = make("NewGrayPaletteQVX");
    for (int32_t n : {2, 10, 256, 257, 70000}) {
        subhost::setProperty(grey, "Count", n);
        EXPECT_EQ(countColors(grey), n < 256 ? n : 256) << n;
    }
    // Duplicates count once, whatever their positions.
    subhost::setProperty(grey, "Count", 6);
    for (int i : {1, 3, 5}) subhost::assignMethod(plugin(), grey, "Col", {i}, 0x0u);
    EXPECT_EQ(countColors(grey), 3) << "0, 0, 2, 0, 4, 0";
    EXPECT_EQ(CountDistinct(std::vector<uint32_t>(256, 7u).data(), 256), 1);
}

TEST_F(Palettes, NewPictureDepthSuitsTheCount) {
    const struct {
        int32_t count, depth;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {256, 8}, {257, 0}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        Ref palette = make("NewPaletteQVX", {c.count});
        Ref picture(subhost::callMethod(plugin(), palette, "NewPicture", {7, 3}).object);
        if (c.depth == 0) {
            EXPECT_FALSE(picture) << c.count;
            continue;
        }
        ASSERT_TRUE(picture) << c.count;
        subhost::PictureInfo info = subhost::pictureInfo(picture);
        EXPECT_EQ(info.depth, c.depth) << c.count;
        EXPECT_EQ(info.width, 7);
        EXPECT_EQ(info.height, 3);
    }
    Ref palette = make("NewGrayPaletteQVX");
    subhost::faults().failNewPictureAt = subhost::callCount("newPicture") + 1;
    EXPECT_FALSE(Ref(subhost::callMethod(plugin(), palette, "NewPicture", {2, 2}).object));
}

TEST_F(Palettes, EveryFactoryGivesNullWhenTheHostMakesNoInstance) {
    for (const char* factory : {"NewGrayPaletteQVX", "NewWebPaletteQVX", "NewRedPaletteQVX", "NewGreenPaletteQVX",
                                "NewBluePaletteQVX", "NewSystemPaletteQVX", "NewWindowsPaletteQVX",
                                "NewPalmPaletteQVX"}) {
        subhost::faults().failInstanceAt = subhost::callCount("PluginNewInstance") + 1;
        EXPECT_FALSE(make(factory)) << factory;
    }
    subhost::faults().failInstanceAt = subhost::callCount("PluginNewInstance") + 1;
    EXPECT_FALSE(make("NewPaletteQVX", {4}));
}

TEST_F(Palettes, SystemPaletteHoldsTheScreensEntries) {
    // On a screen with a palette, a colour shown is one of its entries.
    const uint32_t shown = 0x2A5C8E;
    const bool showing = testscreen::showSolid(0, 0, 4, 4, shown);
    os::PaletteEntry system[256] = {};
    const int64_t n = os::systemPalette(system, 256);
    Ref palette = make("NewSystemPaletteQVX");
    ASSERT_TRUE(palette);
    if (n < 0) {
        EXPECT_EQ(entries(palette), entries(Ref(make("NewWindowsPaletteQVX")))) << "no screen: the Windows table";
        return;
    }
    EXPECT_EQ(count(palette), static_cast<int32_t>(n & 0xFFFF));
    for (int i = 0; i < 256; ++i) {
        const uint32_t expected = i < (n & 0xFFFF) ? uint32_t{system[i].red} << 16 | uint32_t{system[i].green} << 8 | system[i].blue : 0;
        ASSERT_EQ(col(palette, i), expected) << i;
    }
    if (n == 256 && showing) {
        std::vector<uint32_t> all = entries(palette);
        EXPECT_NE(std::find(all.begin(), all.end(), shown), all.end());
    }
    testscreen::hideSolid();
}

TEST_F(Palettes, WithoutADisplayTheSystemPaletteIsTheWindowsTable) {
    if (!testscreen::hideDisplay()) GTEST_SKIP() << "the display cannot be taken away here";
    Ref system = make("NewSystemPaletteQVX");
    ASSERT_TRUE(system);
    EXPECT_EQ(count(system), 256);
    EXPECT_EQ(entries(system), entries(Ref(make("NewWindowsPaletteQVX"))));
}

TEST_F(Palettes, PictureMethodGetsNullAndIgnoresAssignment) {
    Ref picture(subhost::makePicture(2, 2));
    EXPECT_FALSE(Ref(subhost::callPicture(plugin(), picture, "PaletteQVX").object));
    Ref palette = make("NewGrayPaletteQVX");
    subhost::assignMethod(plugin(), picture, "PaletteQVX", {}, palette);
    EXPECT_EQ(subhost::references(palette), 1);
    EXPECT_FALSE(Ref(subhost::callPicture(plugin(), picture, "PaletteQVX").object));
    EXPECT_FALSE(Ref(subhost::callPicture(plugin(), nullptr, "PaletteQVX").object));
}

}  // namespace
