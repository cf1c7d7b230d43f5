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

// Drives palettes as a plugin user would: a factory or the constructor hands back an object, and
// its properties and methods are then read or changed by name through the host. The fixture's
// static helpers wrap those calls, and results are checked against tables and level formulas
// written out in the test code. Tests of failure name the host call that must fail by its running
// number, so they arm it right before making that call. The system palette tests also compare with
// the screen's own palette, and count the system's resources before and after.
class Palettes : public HostTest {
protected:
    void TearDown() override {
        // Tear-down runs even when a test stopped at a failed ASSERT or was skipped, so a test
        // that hides the display can leave the restoring to this call. It comes before the host's
        // own clean-up.
        testscreen::restoreDisplay();
        HostTest::TearDown();
    }
    // The Ref takes over the reference that the call returned: the factory test expects a count of
    // exactly 1 while it is held. Only NewPaletteQVX is called with an argument, its count.
    static Ref make(const char* factory, const std::vector<subhost::Arg>& args = {}) {
        return Ref(subhost::callGlobal(plugin(), factory, args).object);
    }
    static int32_t count(HostObject palette) { return subhost::getProperty(palette, "Count").integer; }
    // The index goes to the plugin as given, negative or large, so any wrapping seen by a test is
    // the plugin's. The host's integer is signed; the cast keeps its bits, so a colour with its
    // top byte set compares correctly.
    static uint32_t col(HostObject palette, int i) {
        return static_cast<uint32_t>(subhost::callMethod(plugin(), palette, "Col", {i}).integer);
    }
    // Kept signed, because a palette with a negative Count is expected to give a negative number
    // here.
    static int32_t countColors(HostObject palette) {
        return subhost::callMethod(plugin(), palette, "CountColors").integer;
    }
    // Reads all 256 entries whatever Count says, so the unused tail of a table is compared too.
    static std::vector<uint32_t> entries(HostObject palette) {
        std::vector<uint32_t> all;
        for (int i = 0; i < 256; ++i) all.push_back(col(palette, i));
        return all;
    }
};

// The Windows table as documented for the plugin's users, written out here rather
// than taken from the plugin's own table.
const uint32_t kWindowsTable[256] = {
    0xFFFFFF, 0x808080, 0x800000, 0x808000, 0x008000, 0x008080, 0x000080, 0x800080,
    0x808040, 0x004040, 0x0080FF, 0x004080, 0x4000FF, 0x804000, 0xC0C0C0, 0xFF0000,
    0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFF80, 0x00FF80, 0x80FFFF,
    0x8080FF, 0xFF0080, 0xFF8040, 0xC0DCC0, 0xA6CAF0, 0xA4C8F0, 0x939393, 0x9D9D9D,
    0xA7A7A7, 0xB0B0B0, 0xBABABA, 0xC4C4C4, 0xCECECE, 0xD7D7D7, 0xE1E1E1, 0xEBEBEB,
    0xF5F5F5, 0x031303, 0x062706, 0x093A09, 0x0C4E0C, 0x0F620F, 0x127512, 0x158915,
    0x189C18, 0x1BB01B, 0x1EC41E, 0x21D721, 0x24EB24, 0x38FF38, 0x49FF49, 0x59FF59,
    0x6AFF6A, 0x7AFF7A, 0x8BFF8B, 0x9BFF9B, 0xACFFAC, 0xBCFFBC, 0xCDFFCD, 0xDDFFDD,
    0xEEFFEE, 0x030313, 0x060627, 0x09093A, 0x0C0C4E, 0x0F0F62, 0x121275, 0x151589,
    0x18189C, 0x1B1BB0, 0x1E1EC4, 0x2121D7, 0x2424EB, 0x3838FF, 0x4949FF, 0x5959FF,
    0x6A6AFF, 0x7A7AFF, 0x8B8BFF, 0x9B9BFF, 0xACACFF, 0xBCBCFF, 0xCDCDFF, 0xDDDDFF,
    0xEEEEFF, 0x131303, 0x272706, 0x3A3A09, 0x4E4E0C, 0x62620F, 0x757512, 0x898915,
    0x9C9C18, 0xB0B01B, 0xC4C41E, 0xD7D721, 0xEBEB24, 0xFFFF38, 0xFFFF49, 0xFFFF59,
    0xFFFF6A, 0xFFFF7A, 0xFFFF8B, 0xFFFF9B, 0xFFFFAC, 0xFFFFBC, 0xFFFFCD, 0xFFFFDD,
    0xFFFFEE, 0x0D0313, 0x1B0627, 0x29093A, 0x370C4E, 0x450F62, 0x531275, 0x601589,
    0x6E189C, 0x7C1BB0, 0x8A1EC4, 0x9821D7, 0xA624EB, 0xB938FF, 0xBF49FF, 0xC559FF,
    0xCB6AFF, 0xD07AFF, 0xD68BFF, 0xDC9BFF, 0xE2ACFF, 0xE7BCFF, 0xEDCDFF, 0xF3DDFF,
    0xF9EEFF, 0x031313, 0x062727, 0x093A3A, 0x0C4E4E, 0x0F6262, 0x127575, 0x158989,
    0x189C9C, 0x1BB0B0, 0x1EC4C4, 0x21D7D7, 0x24EBEB, 0x38FFFF, 0x49FFFF, 0x59FFFF,
    0x6AFFFF, 0x7AFFFF, 0x8BFFFF, 0x9BFFFF, 0xACFFFF, 0xBCFFFF, 0xCDFFFF, 0xDDFFFF,
    0xEEFFFF, 0x120A03, 0x241506, 0x372009, 0x492B0C, 0x5C350F, 0x6E4012, 0x814B15,
    0x935618, 0xA6601B, 0xB86B1E, 0xCB7621, 0xDD8124, 0xF19438, 0xF29D49, 0xF3A659,
    0xF4AF6A, 0xF5B87A, 0xF6C18B, 0xF8C99B, 0xF9D2AC, 0xFADBBC, 0xFBE4CD, 0xFCEDDD,
    0xFDF6EE, 0x130303, 0x270606, 0x3A0909, 0x4E0C0C, 0x620F0F, 0x751212, 0x891515,
    0x9C1818, 0xB01B1B, 0xC41E1E, 0xD72121, 0xEB2424, 0xFF3838, 0xFF4949, 0xFF5959,
    0xFF6A6A, 0xFF7A7A, 0xFF8B8B, 0xFF9B9B, 0xFFACAC, 0xFFBCBC, 0xFFCDCD, 0xFFDDDD,
    0xFFEEEE, 0x120C08, 0x251810, 0x382419, 0x4A3021, 0x5D3C29, 0x704832, 0x82543A,
    0x956042, 0xA86C4B, 0xBA7853, 0xCD845B, 0xE2986F, 0xE4A17B, 0xE7A987, 0xE9B293,
    0xEBBA9F, 0xEEC3AB, 0xF0CBB7, 0xF3D4C3, 0xF5DCCF, 0xF7E5DB, 0xFAEDE7, 0xFCF6F3,
    0x121418, 0x242830, 0x363C48, 0x485060, 0x757D8E, 0x9197A5, 0xACB1BB, 0xC8CBD2,
    0xE3E5E8, 0x10140F, 0x21281E, 0x323C2D, 0x42503C, 0x53644B, 0x7D8E75, 0x97A591,
    0xB1BBAC, 0xCBD2C8, 0xE5E8E3, 0x0B0404, 0x72837C, 0xFFFBF0, 0xA0A0A4, 0x000000,
};

// The Palm table's entries after its cube, as documented.
const uint32_t kPalmGreysAndExtras[15] = {0x111111, 0x222222, 0x444444, 0x555555, 0x777777, 0x888888, 0xAAAAAA, 0xBBBBBB,
                                          0xDDDDDD, 0xEEEEEE, 0xCCCCCC, 0x880000, 0x880088, 0x008800, 0x008888};

struct FactoryCase {
    const char* factory;
    // Distinct colours over all 256 entries, the black ones at the end included. For Palm that is
    // 215 cube colours, 14 of the 15 extras (0xCCCCCC is already in the cube) and the black of
    // entries 230 to 255: 215 + 14 + 1 = 230. The web cube has its own black at 215, so its black
    // tail adds nothing to 216.
    int32_t distinct;
    std::vector<std::pair<int, uint32_t>> entries;  // entry, colour
};

TEST_F(Palettes, FactoriesFillTheirTables) {
    // The entries sampled lie where a table changes its rule. In Palm, 214 is the last cube
    // colour, 215 the first grey, 229 the last extra and 230 the first unused entry.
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
        // A null palette ends the whole test here, since the calls below need an object; the trace
        // above names the factory.
        ASSERT_TRUE(palette);
        EXPECT_EQ(subhost::references(palette), 1);
        EXPECT_EQ(count(palette), 256);
        EXPECT_EQ(countColors(palette), c.distinct);
        for (const auto& [entry, colour] : c.entries) EXPECT_EQ(col(palette, entry), colour) << "entry " << entry;
    }
}

TEST_F(Palettes, TheWindowsTableIsTheDocumentedOne) {
    // The temporary Ref lives until the end of the full expression, so the palette stays alive
    // while its entries are read.
    EXPECT_EQ(entries(make("NewWindowsPaletteQVX")), std::vector<uint32_t>(kWindowsTable, kWindowsTable + 256));
}

TEST_F(Palettes, WebCubeAndPalmTableFollowTheirRules) {
    Ref web = make("NewWebPaletteQVX"), palm = make("NewPalmPaletteQVX");
    std::vector<uint32_t> webEntries = entries(web), palmEntries = entries(palm);
    // Six levels, 51 apart: step 0 is 0xFF, step 1 is 0xCC, step 5 is 0.
    auto level = [](int step) { return static_cast<uint32_t>(255 - 51 * step); };
    // Blue changes fastest and red slowest. Entry 36 has red step 36 / 36 = 1, and green and blue
    // step 0, which gives 0xCCFFFF.
    for (int m = 0; m < 216; ++m)
        ASSERT_EQ(webEntries[m], level(m / 36) << 16 | level(m / 6 % 6) << 8 | level(m % 6)) << m;
    // Two halves of 108 entries, each with three of the six blue levels; green changes with every
    // entry and red every 18. Entry 107 has red and green step 5 and blue step 17 / 6 = 2, so
    // 0x000099; entry 108 starts the second half at blue step 3, so 0xFFFF66. Entry 215 would come
    // out black, so the loop ends before it.
    for (int m = 0; m < 215; ++m)
        ASSERT_EQ(palmEntries[m], level(m % 108 / 18) << 16 | level(m % 6) << 8 | level(3 * (m / 108) + m % 18 / 6)) << m;
    EXPECT_EQ(std::count(palmEntries.begin(), palmEntries.begin() + 215, 0u), 0) << "black is left out of the cube";
    EXPECT_EQ(std::vector<uint32_t>(palmEntries.begin() + 215, palmEntries.begin() + 230),
              std::vector<uint32_t>(kPalmGreysAndExtras, kPalmGreysAndExtras + 15));
    // 256 - 230 = 26 entries are left over, and they must be black.
    EXPECT_EQ(std::vector<uint32_t>(palmEntries.begin() + 230, palmEntries.end()), std::vector<uint32_t>(26, 0u));
}

TEST_F(Palettes, ConstructorGivesCount256AndTheReservedWord) {
    Ref palette(subhost::newInstance("PaletteQVX"));
    ASSERT_TRUE(palette);
    const uint8_t* data = static_cast<const uint8_t*>(subhost::instanceData(palette));
    int32_t words[2];
    // Copied out, so the test needs no assumption about the alignment of the instance's data. The
    // first word is Count, the second holds -1, and the table follows at byte 8.
    std::memcpy(words, data, 8);
    EXPECT_EQ(words[0], 256);
    EXPECT_EQ(words[1], -1);
    // Unlike the named factories, the constructor alone leaves the whole table black.
    EXPECT_EQ(entries(palette), std::vector<uint32_t>(256, 0u));
    subhost::callMethod(plugin(), palette, "Close");
    EXPECT_EQ(count(palette), 256) << "Close changes nothing";
}

TEST_F(Palettes, ColWrapsItsIndexToEightBits) {
    Ref palette = make("NewGrayPaletteQVX");
    // Only the low eight bits select the entry: 256 becomes 0, -1 becomes 255 and 0x12345 becomes
    // 0x45, whose grey is 0x454545.
    EXPECT_EQ(col(palette, 256), 0u);
    EXPECT_EQ(col(palette, -1), 0xFFFFFFu);
    EXPECT_EQ(col(palette, 0x12345), 0x454545u);
    // Assignment wraps the same way as reading: 300 - 256 = 44, and -256 lands on entry 0.
    subhost::assignMethod(plugin(), palette, "Col", {300}, 0xABCDEFu);
    EXPECT_EQ(col(palette, 44), 0xABCDEFu);
    subhost::assignMethod(plugin(), palette, "Col", {-256}, 0x01020304u);
    EXPECT_EQ(col(palette, 0), 0x01020304u) << "stored unchanged, top byte too";
}

TEST_F(Palettes, MemIsABlockOverTheTableItself) {
    Ref palette = make("NewRedPaletteQVX");
    // Declared after the palette, so it is released before the palette whose memory it points
    // into.
    Ref block(subhost::callMethod(plugin(), palette, "Mem").object);
    ASSERT_TRUE(block);
    uint8_t* bytes = subhost::memoryBlockBytes(block);
    // Equal addresses show that the block is no copy. The 8 bytes skipped are Count and the word
    // after it.
    EXPECT_EQ(bytes, static_cast<uint8_t*>(subhost::instanceData(palette)) + 8);
    // Entry 3 starts at byte 12 and holds 0x030000, stored as 00 00 03 00, so its red is byte 14.
    EXPECT_EQ(bytes[4 * 3 + 2], 3) << "entry 3, red byte, little-endian";
    const uint32_t written = 0x00123456;
    // Written through the block and read back through Col, which must see the change at once.
    std::memcpy(bytes + 4 * 7, &written, 4);
    EXPECT_EQ(col(palette, 7), written);
}

TEST_F(Palettes, CountColorsOverTheFirstCountEntries) {
    // The expected number is not always a count of colours: 0 gives 0, and -3 comes back as -3.
    // With every entry black, any count from 1 up gives 1.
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
    // The grey entries all differ, so the answer is n itself until the table's 256 entries run
    // out; 257 and 70000 both give 256.
    for (int32_t n : {2, 10, 256, 257, 70000}) {
        subhost::setProperty(grey, "Count", n);
        EXPECT_EQ(countColors(grey), n < 256 ? n : 256) << n;
    }
    // Duplicates count once, whatever their positions.
    subhost::setProperty(grey, "Count", 6);
    // Entry 0 is black already, so blackening three of the six entries counted removes three
    // colours and adds none.
    for (int i : {1, 3, 5}) subhost::assignMethod(plugin(), grey, "Col", {i}, 0x0u);
    EXPECT_EQ(countColors(grey), 3) << "0, 0, 2, 0, 4, 0";
    // Called directly with a table that holds no black, to show that only colours really present
    // are counted.
    EXPECT_EQ(CountDistinct(std::vector<uint32_t>(256, 7u).data(), 256), 1);
}

TEST_F(Palettes, NewPictureDepthSuitsTheCount) {
    // The depth is the smallest of 1, 2, 4 and 8 bits that can index every entry: 4 entries fit in
    // 2 bits, 5 need 4 bits and 17 need 8. A depth of 0 in this table means that no picture is
    // expected.
    const struct {
        int32_t count, depth;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {256, 8}, {257, 0}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        Ref palette = make("NewPaletteQVX", {c.count});
        // Width and height differ, so exchanging them would show.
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
    // The loop above has already made pictures, so the call to fail is the number made so far plus
    // one.
    subhost::faults().failNewPictureAt = subhost::callCount("newPicture") + 1;
    EXPECT_FALSE(Ref(subhost::callMethod(plugin(), palette, "NewPicture", {2, 2}).object));
}

TEST_F(Palettes, EveryFactoryGivesNullWhenTheHostMakesNoInstance) {
    for (const char* factory : {"NewGrayPaletteQVX", "NewWebPaletteQVX", "NewRedPaletteQVX", "NewGreenPaletteQVX",
                                "NewBluePaletteQVX", "NewSystemPaletteQVX", "NewWindowsPaletteQVX",
                                "NewPalmPaletteQVX"}) {
        // Worked out again for each factory, because the host's call number keeps rising through
        // the loop.
        subhost::faults().failInstanceAt = subhost::callCount("PluginNewInstance") + 1;
        EXPECT_FALSE(make(factory)) << factory;
    }
    // Kept apart from the list because this factory takes a count.
    subhost::faults().failInstanceAt = subhost::callCount("PluginNewInstance") + 1;
    EXPECT_FALSE(make("NewPaletteQVX", {4}));
}

TEST_F(Palettes, SystemPaletteHoldsTheScreensEntries) {
    // On a screen with a palette, a colour shown is one of its entries.
    const uint32_t shown = 0x808000;  // a static colour: shown exactly on 8-bit screens
    // The colour is shown before the screen's palette is read, so that both the test's reading and
    // the plugin's are made with it on the screen.
    const bool showing = testscreen::showSolid(0, 0, 4, 4, shown);
    // The screen's palette read by the test itself, through the system's own calls.
    std::vector<uint32_t> system;
    const int64_t n = testscreen::systemPalette(&system);
    // What the system holds for the program, counted apart from the plugin: the
    // factory's device context, palette and block are all given back.
    make("NewSystemPaletteQVX");  // what the display's library keeps once for good
    const long xBefore = testscreen::xResources();
    const int objectsBefore = testscreen::gdiObjects();
    const long blocksBefore = testscreen::globalBlocks();
    Ref palette = make("NewSystemPaletteQVX");
    ASSERT_TRUE(palette);
    // Compared while the new palette is still alive, so the palette itself may not hold on to any
    // of these resources either.
    EXPECT_EQ(testscreen::xResources(), xBefore);
    EXPECT_EQ(testscreen::gdiObjects(), objectsBefore);
    EXPECT_EQ(testscreen::globalBlocks(), blocksBefore);
    if (n < 0) {
        EXPECT_EQ(entries(palette), std::vector<uint32_t>(kWindowsTable, kWindowsTable + 256)) << "no screen: the Windows table";
        return;
    }
    // Count is expected to be the low 16 bits of the system's number. If that is 0, the loop below
    // expects 256 black entries.
    EXPECT_EQ(count(palette), static_cast<int32_t>(n & 0xFFFF));
    // Gives the vector 256 elements, so indexing it below stays in range even if the system
    // returned fewer.
    system.resize(256);
    for (int i = 0; i < 256; ++i) {
        const uint32_t expected = i < (n & 0xFFFF) ? system[i] : 0;
        ASSERT_EQ(col(palette, i), expected) << i;
    }
    // The colour is looked for only if the screen has a full palette of 256 and the patch was
    // really shown; otherwise it need not be among the entries.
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
    // The fallback must equal the documented table entry for entry, just as the Windows factory's
    // palette does.
    EXPECT_EQ(entries(system), std::vector<uint32_t>(kWindowsTable, kWindowsTable + 256));
}

TEST_F(Palettes, PictureMethodGetsNullAndIgnoresAssignment) {
    Ref picture(subhost::makePicture(2, 2));
    EXPECT_FALSE(Ref(subhost::callPicture(plugin(), picture, "PaletteQVX").object));
    Ref palette = make("NewGrayPaletteQVX");
    subhost::assignMethod(plugin(), picture, "PaletteQVX", {}, palette);
    // Still one reference after the assignment: the plugin kept none for the picture, and reading
    // the method again gives null.
    EXPECT_EQ(subhost::references(palette), 1);
    EXPECT_FALSE(Ref(subhost::callPicture(plugin(), picture, "PaletteQVX").object));
    EXPECT_FALSE(Ref(subhost::callPicture(plugin(), nullptr, "PaletteQVX").object));
}

}  // namespace
