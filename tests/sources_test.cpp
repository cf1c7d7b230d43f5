// Pictures from the screen and the packed-bitmap rules they are built by: the
// rules called directly, capture driven through the host by method name, on a
// screen showing something of a known colour at a known place.
#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "platform/test_screen.h"
#include "interface/packed_bitmap.h"
#include "tests/support.h"

namespace {

using subhost::Ref;

// Global memory held, counted apart from the platform layer: on Windows the blocks
// recorded at the program's imports and still known to the system, elsewhere
// (where a block is the C library's) the heap's bytes in use.
long globalMemoryHeld() {
    const long blocks = testscreen::globalBlocks();
    return blocks >= 0 ? blocks : static_cast<long>(os::heapBytesInUse());
}

// ---- Packed-bitmap rules ------------------------------------------------------------

struct HeaderCase {
    uint32_t size;       // 40 or 12
    uint16_t bitCount;
    uint32_t colorsUsed;  // info headers only
    uint32_t colors;
    uint16_t tableBytes;
};

std::vector<uint8_t> headerOf(const HeaderCase& c) {
    std::vector<uint8_t> header(40, 0);
    std::memcpy(header.data(), &c.size, 4);
    std::memcpy(header.data() + (c.size == 40 ? 14 : 10), &c.bitCount, 2);
    if (c.size == 40) std::memcpy(header.data() + 32, &c.colorsUsed, 4);
    return header;
}

TEST(PackedBitmapRules, ColourCountTableBytesAndPixelStart) {
    const HeaderCase cases[] = {
        {40, 8, 5, 5, 20},   {40, 24, 0, 0, 0},     {12, 4, 0, 16, 48},  {40, 1, 0, 2, 8},
        {40, 4, 0, 16, 64},  {40, 8, 0, 256, 1024}, {12, 8, 0, 256, 768}, {12, 24, 0, 0, 0},
        {40, 16, 0, 0, 0},   {40, 32, 3, 3, 12},    {40, 2, 0, 0, 0},
        {40, 8, 0x4000, 0x4000, 0},  // 65536 bytes of table kept to 16 bits
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "-byte header, " << c.bitCount << " bits, " << c.colorsUsed);
        std::vector<uint8_t> header = headerOf(c);
        EXPECT_EQ(dib::ColorCount(header.data()), c.colors);
        EXPECT_EQ(dib::ColorTableBytes(header.data()), c.tableBytes);
        EXPECT_EQ(dib::PixelOffset(header.data()), c.size + c.tableBytes);
    }
}

TEST(PackedBitmapRules, ScreenColourCountDepthAndImageSize) {
    const struct {
        int planes, bits;
        uint32_t colors;
        uint16_t depth;
    } cases[] = {{1, 32, 1, 24}, {1, 24, 16777216, 24}, {1, 16, 65536, 24}, {1, 15, 32768, 24},
                 {1, 8, 256, 8}, {1, 4, 16, 4},          {4, 1, 16, 4},      {1, 1, 2, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(dib::ScreenColorCount(c.planes, c.bits), c.colors) << c.planes << " x " << c.bits;
        EXPECT_EQ(dib::DepthForDevice(c.planes, c.bits), c.depth) << c.planes << " x " << c.bits;
    }
    EXPECT_EQ(dib::ImageBytes(24, 5, 2), 32u);
    EXPECT_EQ(dib::ImageBytes(1, 33, 3), 24u);
    EXPECT_EQ(dib::ImageBytes(8, 4, 1), 4u);
}

TEST(PackedBitmapRules, AWholeBitmapIsOneWhoseHeaderTheBlockBacks) {
    auto info = [](int32_t width, int32_t height, uint16_t depth, std::size_t extra) {
        std::vector<uint8_t> block(40 + extra, 0);
        dib::WriteInfoHeader(block.data(), width, height, depth);
        return block;
    };
    // 24 bits, 5 x 2: 16 bytes a row.
    std::vector<uint8_t> exact = info(5, 2, 24, 32);
    EXPECT_TRUE(dib::HoldsWholeBitmap(exact.data(), exact.size()));
    EXPECT_FALSE(dib::HoldsWholeBitmap(exact.data(), exact.size() - 1));
    std::vector<uint8_t> topDown = info(5, -2, 24, 32);
    EXPECT_TRUE(dib::HoldsWholeBitmap(topDown.data(), topDown.size()));
    // 8 bits: the 1024-byte table comes before the rows.
    std::vector<uint8_t> indexed = info(4, 1, 8, 4);
    EXPECT_FALSE(dib::HoldsWholeBitmap(indexed.data(), indexed.size()));
    indexed = info(4, 1, 8, 1024 + 4);
    EXPECT_TRUE(dib::HoldsWholeBitmap(indexed.data(), indexed.size()));
    uint32_t tooMany = 257;
    std::memcpy(indexed.data() + 32, &tooMany, 4);
    EXPECT_FALSE(dib::HoldsWholeBitmap(indexed.data(), indexed.size()));
    // Sizes that would wrap in 32 bits.
    std::vector<uint8_t> huge = info(0x7FFFFFFF, 0x7FFFFFFF, 32, 0);
    EXPECT_FALSE(dib::HoldsWholeBitmap(huge.data(), huge.size()));
    std::vector<uint8_t> compressed = info(1, 1, 8, 1024 + 4);
    compressed[16] = 1;
    EXPECT_FALSE(dib::HoldsWholeBitmap(compressed.data(), compressed.size()));
    // Too short for any header, or for the header it names.
    EXPECT_FALSE(dib::HoldsWholeBitmap(exact.data(), 3));
    EXPECT_FALSE(dib::HoldsWholeBitmap(exact.data(), 39));
    std::vector<uint8_t> core(12 + 48 + 4, 0);
    const uint32_t coreSize = 12;
    const uint16_t one = 1, four = 4;
    std::memcpy(core.data(), &coreSize, 4);
    std::memcpy(core.data() + 4, &four, 2);   // width 4
    std::memcpy(core.data() + 6, &one, 2);    // height 1
    std::memcpy(core.data() + 10, &four, 2);  // 4 bits
    EXPECT_TRUE(dib::HoldsWholeBitmap(core.data(), core.size()));
    EXPECT_FALSE(dib::HoldsWholeBitmap(core.data(), core.size() - 1));
    EXPECT_FALSE(dib::HoldsWholeBitmap(core.data(), 11));
    uint32_t otherSize = 64;
    std::memcpy(core.data(), &otherSize, 4);
    EXPECT_FALSE(dib::HoldsWholeBitmap(core.data(), core.size()));
}

// ---- Capture through the host -------------------------------------------------------

class ScreenCapture : public HostTest {
protected:
    void TearDown() override {
        testscreen::hideSolid();
        testscreen::restoreDisplay();
        HostTest::TearDown();
    }
    Ref global(const char* name, const std::vector<subhost::Arg>& args = {}) {
        return Ref(subhost::callGlobal(plugin(), name, args).object);
    }
    Ref rect(int left, int top, int width, int height) {
        return global("ScreenshotRectQVX", {left, top, width, height});
    }
    // Every pixel of the picture from (x0, y0) on, for width x height, shows color.
    static void expectSolid(HostPicture picture, int x0, int y0, int width, int height, uint32_t color) {
        int wrong = 0;
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x)
                if (subhost::colorAt(picture, x, y) != color && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " is " << std::hex << subhost::colorAt(picture, x, y)
                                  << " not " << color;
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(ScreenCapture, EnabledAlwaysAndOnlyDisplayZero) {
    EXPECT_TRUE(subhost::callGlobal(plugin(), "GetScreenshotEnabledQVX").boolean());
    subhost::callGlobal(plugin(), "SetScreenshotEnabledQVX", {false});
    EXPECT_TRUE(subhost::callGlobal(plugin(), "GetScreenshotEnabledQVX").boolean());
    for (int index : {1, -1, 2})
        EXPECT_FALSE(global("ScreenshotDisplayQVX", {index})) << index;
}

TEST_F(ScreenCapture, EmptyRectanglesGiveNull) {
    const int cases[][4] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {5, 5, -3, 10}, {5, 5, 10, -1}, {0x7FFFFFF0, 0, 100, 10}};
    for (const auto& c : cases) EXPECT_FALSE(rect(c[0], c[1], c[2], c[3])) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    EXPECT_EQ(subhost::callCount("REALBuildPictureFromDIB"), 0);
}

TEST_F(ScreenCapture, ARectangleShowsWhatIsOnTheScreenPixelForPixel) {
    if (!testscreen::available()) GTEST_SKIP() << "no screen to capture";
    // Colours of the static system palette, which 8-bit screens show exactly (other
    // colours are dithered there). A 15 or 16-bit screen shows them with channels
    // of 5 or 6 bits: the capture gives what the system says the screen shows.
    const uint32_t paintedBackground = 0x000080, painted = 0x808000;
    const uint32_t background = testscreen::shownColor(paintedBackground), color = testscreen::shownColor(painted);
    const bool rootPainted = testscreen::showSolid(0, 0, 400, 300, paintedBackground);
    ASSERT_TRUE(testscreen::showSolid(20, 10, 30, 20, painted));

    Ref exact = rect(20, 10, 30, 20);
    ASSERT_TRUE(exact);
    subhost::PictureInfo info = subhost::pictureInfo(exact);
    EXPECT_EQ(info.kind, subhost::kPackedBitmap);
    EXPECT_EQ(info.width, 30);
    EXPECT_EQ(info.height, 20);
    expectSolid(exact, 0, 0, 30, 20, color);

    // A rectangle around it: the colour where it was, the background around it.
    Ref around = rect(15, 5, 40, 30);
    ASSERT_TRUE(around);
    ASSERT_TRUE(rootPainted);
    std::vector<uint32_t> expected, seen;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 35 && y >= 5 && y < 25;
            expected.push_back(inside ? color : background);
            seen.push_back(subhost::colorAt(around, x, y));
        }
    EXPECT_EQ(seen, expected);

    // Deeper screens give 24-bit pictures, which BitmapQVX turns into 32-bit ones.
    if (info.depth == 24) {
        Ref bitmap(subhost::callPicture(plugin(), exact, "BitmapQVX").object);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(subhost::pictureInfo(bitmap).depth, 32);
        expectSolid(bitmap, 0, 0, 30, 20, color);
    } else {
        EXPECT_EQ(info.depth, 8) << "an 8-bit screen gives 8-bit pictures with its palette";
    }
}

TEST_F(ScreenCapture, EachChannelShowsWhatTheSystemSaysTheScreenShows) {
    if (!testscreen::available()) GTEST_SKIP() << "no screen to capture";
    // Channel values at and between the steps of 5 and 6-bit channels, each in its
    // own strip; on a 24-bit screen each is shown exactly. Screens of 8 bits or
    // fewer show colours outside their palette dithered, so they are left out.
    const uint32_t painted[] = {0x010203, 0x7F8081, 0xFEFDFC, 0x3C5A96, 0xC3E1F0, 0x0F1E2D, 0x000000, 0xFFFFFF};
    constexpr int kStrip = 6, kStrips = sizeof painted / sizeof painted[0];
    Ref probe = rect(0, 0, 1, 1);
    ASSERT_TRUE(probe);
    if (subhost::pictureInfo(probe).depth != 24) GTEST_SKIP() << "a screen with a palette";
    for (int i = 0; i < kStrips; ++i) ASSERT_TRUE(testscreen::showSolid(kStrip * i, 0, kStrip, 4, painted[i])) << i;
    Ref strips = rect(0, 0, kStrip * kStrips, 4);
    ASSERT_TRUE(strips);
    for (int i = 0; i < kStrips; ++i) {
        const uint32_t shown = testscreen::shownColor(painted[i]);
        ASSERT_NE(shown, 0xFFFFFFFFu) << std::hex << painted[i];
        SCOPED_TRACE(testing::Message() << "painted " << std::hex << painted[i]);
        expectSolid(strips, kStrip * i, 0, kStrip, 4, shown);
    }
}

TEST_F(ScreenCapture, PartsOutsideTheScreenAreCutOff) {
    if (!testscreen::available()) GTEST_SKIP() << "no screen to capture";
    const uint32_t painted = 0x008080, color = testscreen::shownColor(painted);
    ASSERT_TRUE(testscreen::showSolid(0, 0, 100, 50, painted));
    Ref clamped = rect(-10, -10, 110, 60);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(subhost::pictureInfo(clamped).width, 100);
    EXPECT_EQ(subhost::pictureInfo(clamped).height, 50);
    expectSolid(clamped, 0, 0, 100, 50, color);

    int32_t width = 0, height = 0;
    ASSERT_TRUE(os::screenSize(&width, &height));
    Ref corner = rect(width - 4, height - 3, 10, 10);
    ASSERT_TRUE(corner);
    EXPECT_EQ(subhost::pictureInfo(corner).width, 4);
    EXPECT_EQ(subhost::pictureInfo(corner).height, 3);
    // Wholly outside the screen, the clamped rectangle is empty: nothing is captured.
    const int outside[][2] = {{width + 5, 0}, {0, height}, {width, height}, {-30, 0}, {0, -10}};
    for (const auto& at : outside) EXPECT_FALSE(Ref(rect(at[0], at[1], 10, 10))) << at[0] << ", " << at[1];
}

TEST_F(ScreenCapture, WholeScreenAndDisplayZeroAgree) {
    if (!testscreen::available()) GTEST_SKIP() << "no screen to capture";
    int32_t width = 0, height = 0;
    ASSERT_TRUE(os::screenSize(&width, &height));
    // A window short of the whole screen: Wine's X11 driver treats a full-screen one
    // specially and can lose it between being shown and being captured. On an 8-bit
    // screen in a busy emulated PC it has still been seen gone from both captures
    // once in a while, so a capture without it is tried again, up to three times.
    const uint32_t painted = 0x800080, color = testscreen::shownColor(painted);
    Ref whole, display;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(testscreen::showSolid(0, 0, 50, 50, painted));
        whole = global("ScreenshotQVX");
        display = global("ScreenshotDisplayQVX", {0});
        ASSERT_TRUE(whole);
        ASSERT_TRUE(display);
        const uint32_t seen = subhost::colorAt(whole, 0, 0);
        if (seen == color) break;
        std::printf("attempt %d: the capture shows %06X at (0, 0), not the window\n", attempt, seen);
        testscreen::hideSolid();
    }
    EXPECT_EQ(subhost::pictureInfo(whole).width, width);
    EXPECT_EQ(subhost::pictureInfo(whole).height, height);
    EXPECT_EQ(subhost::pictureInfo(display).width, width);
    EXPECT_EQ(subhost::pictureInfo(display).height, height);
    for (int y = 0; y < height; y += 37)
        for (int x = 0; x < width; x += 23) ASSERT_EQ(subhost::colorAt(whole, x, y), subhost::colorAt(display, x, y));
    expectSolid(whole, 0, 0, 50, 50, color);
}

TEST_F(ScreenCapture, AHostThatBuildsNoPictureGivesNullAndKeepsTheBlock) {
    if (!testscreen::available()) GTEST_SKIP() << "no screen to capture";
    subhost::faults().failPictureFromDIBAt = 1;
    EXPECT_FALSE(rect(0, 0, 8, 8));
    EXPECT_EQ(subhost::callCount("REALBuildPictureFromDIB"), 1);
    EXPECT_TRUE(rect(0, 0, 8, 8));
}

TEST_F(ScreenCapture, RepeatedCapturesLeaveNoSystemObjectsBehind) {
    if (!testscreen::available()) GTEST_SKIP() << "no screen to capture";
    // The operations the plugin uses, called directly: every block they give is
    // the caller's, and nothing else of theirs may stay; and captures through the
    // plugin, whose blocks become the host's, which frees them with its pictures.
    // One capture first, for what the display's library keeps once for good.
    Ref(rect(0, 0, 4, 4));
    const int built = subhost::callCount("REALBuildPictureFromDIB");
    // The X server's own count of its clients and their resources (first: the
    // query's own set-up stays); where Windows has no X, there is none.
    const long xBefore = testscreen::xResources();
    EXPECT_EQ(xBefore >= 0, testscreen::gdiObjects() < 0) << "the X resource extension (libXRes) is missing";
    const int before = testscreen::gdiObjects();
    const long memoryBefore = globalMemoryHeld();
    for (int i = 0; i < 5; ++i) {
        void* block = os::screenRectToDib({0, 0, 16, 16});
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(subhost::callCount("REALBuildPictureFromDIB"), built + i) << "the direct call hands nothing to the host";
        os::globalFree(block);
        Ref picture = rect(2, 2, 16, 16);
        EXPECT_TRUE(picture);
        EXPECT_GT(globalMemoryHeld(), memoryBefore) << "the picture is held";
    }
    EXPECT_EQ(globalMemoryHeld(), memoryBefore);
    EXPECT_EQ(testscreen::gdiObjects(), before);
    EXPECT_EQ(testscreen::xResources(), xBefore);
}

TEST_F(ScreenCapture, SystemFailuresGiveNoBitmapAndReleaseEverything) {
    if (!testscreen::available() || testscreen::gdiObjects() < 0) GTEST_SKIP() << "no such system calls here";
    // In order: the system palette's block (without it the default palette serves),
    // reading the bitmap's size, the packed bitmap's block, growing it, reading the bits.
    const bool made[] = {true, false, false, false, false, true};
    const int before = testscreen::gdiObjects();
    const long memoryBefore = globalMemoryHeld();
    for (int n = 1; n <= 6; ++n) {
        os::failSystemCallAt(n);
        void* block = os::screenRectToDib({0, 0, 16, 16});
        os::failSystemCallAt(0);
        EXPECT_EQ(block != nullptr, made[n - 1]) << "failing call " << n;
        if (block) os::globalFree(block);
        EXPECT_EQ(testscreen::gdiObjects(), before) << "failing call " << n;
        EXPECT_EQ(globalMemoryHeld(), memoryBefore) << "failing call " << n;
    }
}

TEST_F(ScreenCapture, ASystemPaletteWithoutItsBlockIsMinusOneAndReleasesEverything) {
    if (!testscreen::available() || testscreen::gdiObjects() < 0) GTEST_SKIP() << "no such system calls here";
    const int before = testscreen::gdiObjects();
    const long memoryBefore = globalMemoryHeld();
    os::PaletteEntry entries[256];
    os::failSystemCallAt(1);
    EXPECT_EQ(os::systemPalette(entries, 256), -1);
    os::failSystemCallAt(0);
    EXPECT_EQ(testscreen::gdiObjects(), before);
    EXPECT_EQ(globalMemoryHeld(), memoryBefore);
    EXPECT_GT(os::systemPalette(entries, 256), 0);
    EXPECT_EQ(testscreen::gdiObjects(), before);
    EXPECT_EQ(globalMemoryHeld(), memoryBefore);
    // Through the plugin: its palette object holds entries of its own, not the system's.
    Ref palette(subhost::callGlobal(plugin(), "NewSystemPaletteQVX").object);
    EXPECT_TRUE(palette);
    EXPECT_EQ(testscreen::gdiObjects(), before);
}

TEST_F(ScreenCapture, AnXErrorFailsTheCallAndLeavesTheProgramsHandlerInPlace) {
    if (!testscreen::available() || !testscreen::installCountingErrorHandler()) GTEST_SKIP() << "no X display";
    // Failing calls, in order: the image (asked one pixel past the screen's edge),
    // the block, then on a screen with a colour map its query (asked for an entry
    // past the map's end). The X requests draw real errors from the server, which
    // Xlib's default handler would answer by ending the process.
    os::PaletteEntry entry[1];
    const int64_t colours = os::systemPalette(entry, 1);
    const bool colourMap = colours >= 2 && colours <= 256;
    for (int n = 1; n <= 4; ++n) {
        os::failSystemCallAt(n);
        void* block = os::screenRectToDib({0, 0, 16, 16});
        os::failSystemCallAt(0);
        const bool fails = n <= 2 || (n == 3 && colourMap);
        EXPECT_EQ(block == nullptr, fails) << "failing call " << n;
        if (block) os::globalFree(block);
        EXPECT_EQ(testscreen::countedErrors(), 0) << "failing call " << n << ": the program's handler was called";
        EXPECT_TRUE(testscreen::countingErrorHandlerInstalled()) << "failing call " << n;
    }
    if (colourMap) {
        os::PaletteEntry entries[256];
        os::failSystemCallAt(1);
        EXPECT_EQ(os::systemPalette(entries, 256), -1);
        os::failSystemCallAt(0);
        EXPECT_EQ(testscreen::countedErrors(), 0);
        EXPECT_TRUE(testscreen::countingErrorHandlerInstalled());
    }
    // The connection that drew the errors is gone; the next capture works.
    void* block = os::screenRectToDib({0, 0, 16, 16});
    EXPECT_NE(block, nullptr);
    if (block) os::globalFree(block);
    testscreen::removeCountingErrorHandler();
}

TEST_F(ScreenCapture, WithoutADisplayEveryCaptureIsNull) {
    if (!testscreen::hideDisplay()) GTEST_SKIP() << "the display cannot be taken away here";
    EXPECT_FALSE(global("ScreenshotQVX"));
    EXPECT_FALSE(global("ScreenshotDisplayQVX", {0}));
    EXPECT_FALSE(rect(0, 0, 10, 10));
    int32_t width, height;
    EXPECT_FALSE(os::screenSize(&width, &height));
    os::PaletteEntry entries[4];
    EXPECT_EQ(os::systemPalette(entries, 4), -1);
    EXPECT_EQ(subhost::callCount("REALBuildPictureFromDIB"), 0);
}

// A picture of one colour and its graphics object, as a host program reaches it.
struct PictureAndGraphics {
    Ref picture;
    HostGraphics graphics;
    PictureAndGraphics(int32_t width, int32_t height, uint32_t color) : picture(subhost::makePicture(width, height)) {
        subhost::setWords(picture, std::vector<uint32_t>(static_cast<std::size_t>(width) * height, color));
        auto getter = reinterpret_cast<void* (*)(void*)>(subhost::resolver()("pluginPictureGraphicsGetter"));
        graphics = getter(picture);
    }
    std::vector<uint32_t> colors() const {
        std::vector<uint32_t> all;
        const subhost::PictureInfo info = subhost::pictureInfo(picture);
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x) all.push_back(subhost::colorAt(picture, x, y));
        return all;
    }
};

TEST_F(ScreenCapture, PaintDesktopPaintsTheDesktopIntoTheGraphicsPicture) {
    const int objectsBefore = testscreen::gdiObjects();
    {
        PictureAndGraphics p(7, 5, 0xABCDEF);
        ASSERT_NE(p.graphics, nullptr);
        // What the system paints for the desktop into a device context of the test's
        // own, once the desktop is set to a colour of the test's choosing.
        std::vector<uint32_t> desktop;
        const bool desktopHere = testscreen::paintDesktopHere(0x2060A0, 7, 5, &desktop);
        subhost::callExtension(plugin(), "graphics", p.graphics, "PaintDesktopQVX");
        testscreen::restoreDesktop();
        EXPECT_EQ(subhost::callCount("REALGraphicsDC"), 1);
        if (!desktopHere) {
            EXPECT_EQ(p.colors(), std::vector<uint32_t>(35, 0xABCDEF)) << "no desktop here: nothing painted";
            return;
        }
        EXPECT_NE(desktop, std::vector<uint32_t>(35, 0xABCDEF)) << "the desktop is painted over the picture";
        EXPECT_EQ(p.colors(), desktop);
    }
    EXPECT_EQ(testscreen::gdiObjects(), objectsBefore) << "the graphics' device context goes with its picture";
}

TEST_F(ScreenCapture, DrawingThroughTheGraphicsDeviceContextLandsInThePicture) {
    PictureAndGraphics p(6, 4, 0x102030);
    ASSERT_NE(p.graphics, nullptr);
    auto deviceContext = reinterpret_cast<void* (*)(void*)>(subhost::resolver()("REALGraphicsDC"));
    void* dc = deviceContext(p.graphics);
    ASSERT_NE(dc, nullptr);
    if (!testscreen::fillThroughDeviceContext(dc, 1, 2, 3, 1, 0xFF8000)) GTEST_SKIP() << "no device contexts here";
    EXPECT_EQ(p.colors(), std::vector<uint32_t>(24, 0x102030)) << "not in the picture before the drawing ends";
    subhost::finishDrawing(p.graphics);
    std::vector<uint32_t> expected(24, 0x102030);
    for (int x = 1; x < 4; ++x) expected[2 * 6 + x] = 0xFF8000;
    EXPECT_EQ(p.colors(), expected);
    EXPECT_EQ(deviceContext(p.graphics), dc) << "one context for the graphics object";
}

}  // namespace
