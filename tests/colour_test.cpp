// Colour operations in place: curves, inversion, counting, lookups, recombining,
// blending and tinting, driven through the host by method name.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "colour/curves_kernels.h"
#include "colour/mask_handles.h"
#include "platform/os.h"
#include "platform/test_screen.h"
#include "tests/support.h"

namespace {

using subhost::Arg;
using subhost::Ref;
using subhost::Variable;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The arguments are not masked, so each must lie in 0 to 255; a larger one would spill into the
// channel above it. For example rgb(1, 2, 3, 4) is 0x04010203.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t spare = 0) { return spare << 24 | r << 16 | g << 8 | b; }

bool callBool(HostPicture picture, const std::string& method, const std::vector<Arg>& args) {
    return subhost::callPicture(plugin(), picture, method, args).boolean();
}

// Every picture a failing call could have touched keeps its words.
struct Unchanged {
    // The pictures are kept as plain host pointers, so the Ref objects handed in must outlive this
    // one. The words beside them are copies taken at construction.
    std::vector<std::pair<HostPicture, std::vector<uint32_t>>> before;
    // Null, 24-bit and privately held pictures are passed over silently, because their pixels
    // cannot be compared as 32-bit words. A test that cares about such a picture has to look at it
    // separately, as the 24-bit ones do with colorAt.
    explicit Unchanged(std::initializer_list<HostPicture> pictures) {
        for (HostPicture p : pictures)
            if (p && subhost::pictureInfo(p).depth == 32 && subhost::pictureInfo(p).kind == subhost::kPackedBitmap)
                before.emplace_back(p, subhost::words(p));
    }
    // Nothing calls this at the end of a scope; a test has to call it after its last failing call,
    // or the snapshot proves nothing.
    void check() const {
        for (const auto& [picture, words] : before) EXPECT_EQ(subhost::words(picture), words);
    }
};

// Fails the Nth picture lock from now.
void failLockAt(int n) { subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + n; }

// A 256-pixel row holding every value in every channel (each channel a different
// permutation), with varied spare bytes.
Ref everyChannelValue() {
    std::vector<uint32_t> words;
    // Both multipliers are odd, so they share no factor with 256 and i * 91 and i * 37 modulo 256
    // take all 256 values once. At i = 3 the word is rgb(3, 252, 17, 111).
    for (uint32_t i = 0; i < 256; ++i) words.push_back(rgb(i, 255 - i, (i * 91) & 0xFF, (i * 37) & 0xFF));
    return pictureOf(256, 1, words);
}

// ---- Curves -------------------------------------------------------------------------

class ColourCurves : public HostTest {};

// One method call and the channel values it must give. The number of arguments matters: a single
// parameter serves all three channels, while three go to red, green and blue in turn.
struct WorkedCurve {
    const char* method;
    std::vector<Arg> args;
    std::vector<std::pair<uint32_t, uint32_t>> values;  // channel before, after
};

TEST_F(ColourCurves, WorkedValuesOnEveryChannelKeepByte3) {
    // Linear brightness 100 keeps white: 128 becomes 100 + 128 * 155 / 255 = 177.8, cut to 177. At
    // 300 it wraps instead of clamping: 100 becomes 282, whose low byte is 26, and at -300 it
    // becomes -17, stored as 239. Contrast turns about 127: with 0.5, 200 becomes 127 + 73 * 1.5 =
    // 236.5, cut to 236; with 2.0, 170 becomes 256 and clamps to 255. The custom form is a *
    // channel + b, so 0.7 and 0.9 take 200 to 140.9, cut to 140.
    const WorkedCurve cases[] = {
        {"ChangeBrightnessAbsoluteQVX", {300}, {{0, 255}, {128, 255}, {255, 255}}},
        {"ChangeBrightnessAbsoluteQVX", {-300}, {{0, 0}, {200, 0}}},
        {"ChangeBrightnessAbsoluteQVX", {5, 5, 5}, {{0, 5}, {250, 255}, {251, 255}}},
        {"ChangeBrightnessLinearQVX", {100.0}, {{0, 100}, {128, 177}, {255, 255}}},
        {"ChangeBrightnessLinearQVX", {-55.0}, {{0, 0}, {200, 156}, {255, 200}}},
        {"ChangeBrightnessLinearQVX", {255.0}, {{0, 255}, {77, 255}, {255, 255}}},
        {"ChangeBrightnessLinearQVX", {-255.0}, {{0, 0}, {200, 0}, {255, 0}}},
        {"ChangeBrightnessLinearQVX", {300.0}, {{100, 26}}},
        {"ChangeBrightnessLinearQVX", {-300.0}, {{100, 239}}},
        {"ChangeContrastQVX", {0.5}, {{200, 236}, {100, 86}, {128, 128}, {127, 127}}},
        {"ChangeContrastQVX", {1.0}, {{0, 0}, {255, 255}, {100, 73}}},
        {"ChangeContrastQVX", {-1.0}, {{0, 127}, {255, 127}}},
        {"ChangeContrastQVX", {2.0, 2.0, 2.0}, {{84, 0}, {85, 1}, {169, 253}, {170, 255}}},
        {"ChangeCustomQVX", {-1.0, 255.0}, {{0, 255}, {3, 252}, {255, 0}}},
        {"ChangeCustomQVX", {0.5, 0.0}, {{3, 1}}},
        {"ChangeCustomQVX", {0.7, 0.9}, {{200, 140}}},
        {"ChangeCustomQVX", {1.0, -0.5}, {{0, 0}, {1, 0}}},     // just below 0 clamps to 0
        {"ChangeCustomQVX", {1.0, 0.75}, {{255, 255}, {254, 254}}},  // 255.75 clamps to 255
    };
    // Each case becomes a picture one row high with one pixel per value pair, so a single call
    // checks all the pairs of the case.
    for (const WorkedCurve& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " with " << c.args.size() << " argument(s), first "
                                        << (c.args[0].kind == Arg::Double ? c.args[0].real : c.args[0].integer));
        std::vector<uint32_t> before, after;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // The spare byte is different and not zero in every pixel (0x55, 0x66, 0x77 and so
            // on), so a curve that cleared it, or moved it to a neighbour, would fail the
            // comparison.
            uint32_t spare = 0x11u * static_cast<uint32_t>(i + 5);
            before.push_back(rgb(c.values[i].first, c.values[i].first, c.values[i].first, spare));
            after.push_back(rgb(c.values[i].second, c.values[i].second, c.values[i].second, spare));
        }
        Ref picture = pictureOf(static_cast<int>(before.size()), 1, before);
        EXPECT_TRUE(callBool(picture, c.method, c.args));
        EXPECT_EQ(subhost::words(picture), after);
    }
}

// A method call beside the formula expected in each channel. Where the call has one parameter, or
// is the custom form, the three functions are the same.
struct FormulaCase {
    const char* method;
    std::vector<Arg> args;
    std::function<uint8_t(int)> red, green, blue;
};

// The handlers go through 256-entry tables; over every value of every channel they
// must give what the formulas give pixel by pixel, each channel its own parameter.
TEST_F(ColourCurves, TablesEqualTheFormulasForEveryValueAndChannel) {
    // These four build a one-channel function with the parameter already bound, so that a case can
    // name a separate formula for each channel. The linear one first converts its parameter
    // through LinearBrightnessOf.
    auto absolute = [](int32_t d) { return [d](int ch) { return BrightnessAbsoluteCurve(ch, d); }; };
    auto linear = [](double v) { return [v](int ch) { return BrightnessLinearCurve(ch, LinearBrightnessOf(v)); }; };
    auto contrast = [](double x) { return [x](int ch) { return ContrastCurve(ch, x); }; };
    auto custom = [](double a, double b) { return [a, b](int ch) { return CustomCurve(ch, a, b); }; };
    // The extremes (INT_MIN, INT_MAX, 1e300, NaN) have no expected value written out: the case
    // only demands that the method and the formula agree on them.
    const FormulaCase cases[] = {
        {"ChangeBrightnessAbsoluteQVX", {10, -20, 300}, absolute(10), absolute(-20), absolute(300)},
        {"ChangeBrightnessAbsoluteQVX", {INT_MIN, INT_MAX, 1}, absolute(INT_MIN), absolute(INT_MAX), absolute(1)},
        {"ChangeBrightnessAbsoluteQVX", {-7}, absolute(-7), absolute(-7), absolute(-7)},
        {"ChangeBrightnessLinearQVX", {100.0, -55.0, 300.0}, linear(100), linear(-55), linear(300)},
        {"ChangeBrightnessLinearQVX", {-300.0, 255.0, 0.5}, linear(-300), linear(255), linear(0.5)},
        {"ChangeBrightnessLinearQVX", {1e300, -1e300, kNaN}, linear(1e300), linear(-1e300), linear(kNaN)},
        {"ChangeBrightnessLinearQVX", {-12.5}, linear(-12.5), linear(-12.5), linear(-12.5)},
        {"ChangeContrastQVX", {0.5, -1.0, 3.7}, contrast(0.5), contrast(-1), contrast(3.7)},
        {"ChangeContrastQVX", {kNaN, 1e308, -1e308}, contrast(kNaN), contrast(1e308), contrast(-1e308)},
        {"ChangeContrastQVX", {-0.25}, contrast(-0.25), contrast(-0.25), contrast(-0.25)},
        {"ChangeCustomQVX", {0.7, 0.9}, custom(0.7, 0.9), custom(0.7, 0.9), custom(0.7, 0.9)},
        {"ChangeCustomQVX", {1e10, -5.0}, custom(1e10, -5), custom(1e10, -5), custom(1e10, -5)},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " with " << c.args.size() << " argument(s)");
        Ref picture = everyChannelValue();
        // The words are copied before the method runs, so that the reference and the method start
        // from the same pixels. The reference then works on the copy alone.
        std::vector<uint32_t> expected = subhost::words(picture);
        // The view covers the copy as one row of 256 pixels, 4 * 256 = 1024 bytes long.
        ApplyCurves_ref(PixelView{reinterpret_cast<uint8_t*>(expected.data()), 4 * 256, 256, 1}, c.red, c.green,
                        c.blue);
        EXPECT_TRUE(callBool(picture, c.method, c.args));
        // Whole words are compared, so the varied spare bytes must also come out as the reference
        // leaves them.
        EXPECT_EQ(subhost::words(picture), expected);
    }
    // The worked values hold in the formulas themselves too.
    EXPECT_EQ(BrightnessAbsoluteCurve(255, INT_MAX), 255);
    // The low end needs 0 from INT_MIN. At the high end a plain 32-bit sum of 255 and INT_MAX
    // would overflow, so these two also pin down that the formula clamps without wrapping.
    EXPECT_EQ(BrightnessAbsoluteCurve(0, INT_MIN), 0);
    EXPECT_EQ(BrightnessLinearCurve(255, LinearBrightnessOf(-55)), 200);
}

TEST_F(ColourCurves, LinearBrightnessKeepsWhiteForEveryWholeParameter) {
    // In exact arithmetic v + 255 * (255 - v) / 255 is 255. The result is cut to a whole number,
    // so a rounding error just below 255 would give 254; that is why all whole parameters are
    // tried.
    for (int v = 0; v <= 255; ++v) EXPECT_EQ(BrightnessLinearCurve(255, LinearBrightnessOf(v)), 255) << v;
    // The mirror case: a parameter of 0 or less scales the channel down, and black has to stay
    // black.
    for (int v = -255; v <= 0; ++v) EXPECT_EQ(BrightnessLinearCurve(0, LinearBrightnessOf(v)), 0) << v;
}

TEST_F(ColourCurves, ThreeParameterFormsRouteEachParameterToItsChannel) {
    // The calls build on one another: 100, 100, 100 becomes 110, 100, 100, then 110, 120, 70, and
    // contrast -1 in blue alone flattens 70 to 127. A parameter sent to the wrong channel would
    // show at the step where it happens.
    Ref picture = pictureOf(1, 1, {rgb(100, 100, 100, 0xC3)});
    EXPECT_TRUE(callBool(picture, "ChangeBrightnessAbsoluteQVX", {10, 0, 0}));
    EXPECT_EQ(subhost::wordAt(picture, 0, 0), rgb(110, 100, 100, 0xC3));
    EXPECT_TRUE(callBool(picture, "ChangeBrightnessAbsoluteQVX", {0, 20, -30}));
    EXPECT_EQ(subhost::wordAt(picture, 0, 0), rgb(110, 120, 70, 0xC3));
    EXPECT_TRUE(callBool(picture, "ChangeContrastQVX", {0.0, 0.0, -1.0}));
    EXPECT_EQ(subhost::wordAt(picture, 0, 0), rgb(110, 120, 127, 0xC3));
}

TEST_F(ColourCurves, NeutralArgumentsAnswerTrueWithoutAskingTheHost) {
    // Parameters that leave every channel value as it is: brightness and contrast 0, negative zero
    // included, and the custom form with factor 1 and offset 0.
    const std::pair<const char*, std::vector<Arg>> neutral[] = {
        {"ChangeBrightnessAbsoluteQVX", {0, 0, 0}}, {"ChangeBrightnessAbsoluteQVX", {0}},
        {"ChangeBrightnessLinearQVX", {0.0, 0.0, 0.0}}, {"ChangeBrightnessLinearQVX", {-0.0}},
        {"ChangeContrastQVX", {0.0, 0.0, 0.0}}, {"ChangeContrastQVX", {0.0}},
        {"ChangeCustomQVX", {1.0, 0.0}},
    };
    // A method with any other parameter answers false for this picture and for null, so a true
    // answer here shows that the parameters are tested before the picture is.
    Ref otherKind(subhost::makePicture(2, 2, 32, subhost::kPrivatePixels));
    for (const auto& [method, args] : neutral) {
        SCOPED_TRACE(testing::Message() << method << " with " << args.size() << " argument(s)");
        EXPECT_TRUE(callBool(nullptr, method, args));
        EXPECT_TRUE(callBool(otherKind, method, args));
    }
    // Holds for the whole loop: no neutral call may lock a picture or ask about it. Moving the
    // neutral test behind the picture check would break this.
    EXPECT_EQ(subhost::totalCalls(), 0);
}

// Non-neutral calls of every curve method, for the failure paths.
const std::pair<const char*, std::vector<Arg>> kCurveCalls[] = {
    {"ChangeBrightnessAbsoluteQVX", {1, 0, 0}}, {"ChangeBrightnessAbsoluteQVX", {-1}},
    {"ChangeBrightnessLinearQVX", {0.0, 0.0, 1.0}}, {"ChangeBrightnessLinearQVX", {2.0}},
    {"ChangeContrastQVX", {0.0, 0.5, 0.0}}, {"ChangeContrastQVX", {0.5}},
    {"ChangeCustomQVX", {1.0, 1.0}},
};

TEST_F(ColourCurves, UnreachablePixelsAnswerFalseAndChangeNothing) {
    Ref otherKind(subhost::makePicture(2, 2, 32, subhost::kPrivatePixels));
    // A 24-bit picture is not covered by Unchanged, so its last pixel, colour 6, is read back by
    // colorAt after each refusal.
    Ref deep = pictureOf(3, 2, {1, 2, 3, 4, 5, 6}, 24);
    Ref picture = randomPicture(3, 2, 4);
    Unchanged same{picture};
    for (const auto& [method, args] : kCurveCalls) {
        SCOPED_TRACE(testing::Message() << method << " with " << args.size() << " argument(s)");
        EXPECT_FALSE(callBool(nullptr, method, args));
        EXPECT_FALSE(callBool(otherKind, method, args));
        EXPECT_FALSE(callBool(deep, method, args)) << "only 32-bit pictures are walked";
        EXPECT_EQ(subhost::colorAt(deep, 2, 1), 6u);
        // The fault is set as a number counted from the locks made so far, so it has to be armed
        // again for every method.
        failLockAt(1);
        EXPECT_FALSE(callBool(picture, method, args));
    }
    same.check();
}

// ---- Inversion, counting, lookups, recombining ----------------------------------------

class ColourChannels : public HostTest {};

// The four method arguments, then the clipped result as half-open ranges; equal ends mean that
// nothing flips.
struct InvertCase {
    int32_t left, top, width, height;
    int x0, x1, r0, r1;  // columns and memory rows (0 = bottom) expected to flip
};

TEST_F(ColourChannels, InvertFlipsAllBitsOfTheClippedRectangleCountedFromTheBottom) {
    // The picture is 10 x 8. {3, 2, 4, 3} flips columns 3 to 6 and rows 2 to 4 from the bottom,
    // while {-3, -2, 5, 4} is cut to two columns and two rows. The INT_MAX and INT_MIN cases guard
    // the clipping sums: 1 + INT_MAX does not fit in 32 bits, yet the rectangle must still reach
    // the picture's edge, and INT_MAX + INT_MAX must not wrap round into it.
    const InvertCase cases[] = {
        {0, 0, 10, 8, 0, 10, 0, 8},       {0, 0, 10, 1, 0, 10, 0, 1},     {2, 0, 100, 8, 2, 10, 0, 8},
        {0, 5, 10, 100, 0, 10, 5, 8},     {3, 2, 4, 3, 3, 7, 2, 5},       {-3, -2, 5, 4, 0, 2, 0, 2},
        {1, 1, INT_MAX, INT_MAX, 1, 10, 1, 8},
        {0, 0, 0, 8, 0, 0, 0, 0},         {0, 0, 10, -1, 0, 0, 0, 0},     {10, 0, 5, 5, 0, 0, 0, 0},
        {0, 8, 5, 5, 0, 0, 0, 0},         {INT_MAX, 0, INT_MAX, 8, 0, 0, 0, 0},
        {INT_MIN, 0, INT_MAX, 8, 0, 0, 0, 0}, {-5, -5, 3, 3, 0, 0, 0, 0},
    };
    Ref picture = randomPicture(10, 8, 11);
    const std::vector<uint32_t> original = subhost::words(picture);
    for (const InvertCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "InvertQVX(" << c.left << ", " << c.top << ", " << c.width << ", "
                                        << c.height << ")");
        // Empty rectangles must answer true as well. The check is an ASSERT because all cases
        // share one picture, and a failed inversion would spoil the ones that follow.
        ASSERT_TRUE(callBool(picture, "InvertQVX", {c.left, c.top, c.width, c.height}));
        std::vector<uint32_t> expected = original;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                // The words list the top row first while the method counts from the bottom, so
                // word row 0 is memory row 7.
                int memoryRow = 7 - y;
                // All 32 bits flip, the spare byte included, unlike in the colour curves, which
                // keep it.
                if (x >= c.x0 && x < c.x1 && memoryRow >= c.r0 && memoryRow < c.r1) expected[y * 10 + x] ^= ~0u;
            }
        EXPECT_EQ(subhost::words(picture), expected);
        // This also returns the shared picture to its original state for the next case.
        ASSERT_TRUE(callBool(picture, "InvertQVX", {c.left, c.top, c.width, c.height}));
        EXPECT_EQ(subhost::words(picture), original) << "a second inversion restores the picture";
    }
}

TEST_F(ColourChannels, CountColorMatchesTheLow24BitsOnly) {
    Ref picture = pictureOf(3, 2, {rgb(16, 32, 48), rgb(16, 32, 48, 255), rgb(16, 32, 49), rgb(16, 32, 48, 7),
                                   rgb(0, 0, 0), rgb(255, 255, 255)});
    // The spare byte is masked off the pixels but not off the argument: 0x102030 finds three
    // pixels whose spare bytes are 0, 255 and 7, while 0xFF102030 finds none.
    const std::pair<uint32_t, int> cases[] = {{0x102030u, 3}, {0x102031u, 1}, {0xFF102030u, 0}, {0, 1},
                                              {0xFFFFFFu, 1}, {0x123456u, 0}};
    for (const auto& [color, count] : cases)
        EXPECT_EQ(subhost::callPicture(plugin(), picture, "CountColorQVX", {color}).integer, count) << std::hex << color;

    // Failure is reported as -1, because 0 is a valid count for a colour that does not occur.
    Ref otherKind(subhost::makePicture(2, 2, 32, subhost::kPrivatePixels));
    Ref deep = pictureOf(2, 1, {0x102030, 0x102030}, 24);
    for (HostPicture bad : {static_cast<HostPicture>(nullptr), otherKind.get(), deep.get()})
        EXPECT_EQ(subhost::callPicture(plugin(), bad, "CountColorQVX", {0x102030u}).integer, -1);
}

// The byref variables of CountColorsQVX; whatever they hold at the end is released.
struct Histograms {
    // The order is red, blue, green, as the method takes them, and not the usual red, green, blue.
    Variable red, blue, green, count;
    ~Histograms() {
        // Setting the object to null drops the variable's reference, so a test may leave blocks in
        // the variables without leaking them.
        for (Variable* v : {&red, &blue, &green}) v->setObject(nullptr);
    }
    void call(HostPicture picture) {
        subhost::callPicture(plugin(), picture, "CountColorsQVX", {red, blue, green, count});
    }
    // Reads one 32-bit counter at byte offset 4 * value; value 255 takes bytes 1020 to 1023, so
    // the block must exist and hold 1024 bytes. The memcpy avoids assuming that the bytes are
    // aligned.
    static int32_t counter(const Variable& block, int value) {
        int32_t c;
        std::memcpy(&c, subhost::memoryBlockBytes(block.object()) + 4 * value, 4);
        return c;
    }
    // Since a pixel adds one to one counter of each histogram, the sum equals the number of pixels
    // when the counting is complete. It is 64 bits wide so that adding 256 counters cannot
    // overflow.
    static int64_t total(const Variable& block) {
        int64_t sum = 0;
        for (int i = 0; i < 256; ++i) sum += counter(block, i);
        return sum;
    }
};

TEST_F(ColourChannels, CountColorsFillsOneHistogramPerChannelInItsOwnVariable) {
    Ref picture = pictureOf(3, 2, {rgb(1, 2, 3, 9), rgb(1, 5, 3), rgb(7, 2, 3, 255), rgb(1, 2, 9), rgb(255, 0, 3),
                                   rgb(1, 2, 3)});
    Histograms h;
    HostMemoryBlock old = subhost::makeMemoryBlock(16);
    // The variable takes over the reference that makeMemoryBlock returned. With the one retained
    // next the block has two, and a call that replaces the variable's object must leave just one.
    h.red.setObject(old);
    subhost::retain(old);  // our own reference, so that the block outlives the call
    h.call(picture);
    EXPECT_EQ(subhost::references(old), 1) << "the variable's reference to the block it held is released";
    subhost::release(old);
    EXPECT_EQ(h.count.integer(), 6);
    for (Variable* v : {&h.red, &h.blue, &h.green}) {
        ASSERT_TRUE(v->object());
        // 256 counters of 4 bytes each.
        EXPECT_EQ(subhost::memoryBlockSize(v->object()), 1024);
        EXPECT_EQ(Histograms::total(*v), 6);
    }
    // Four of the six pixels have red 1, four have green 2 and five have blue 3. The other values
    // differ between the channels, so histograms stored in each other's variables would not match.
    EXPECT_EQ(Histograms::counter(h.red, 1), 4);
    EXPECT_EQ(Histograms::counter(h.red, 7), 1);
    EXPECT_EQ(Histograms::counter(h.red, 255), 1);
    EXPECT_EQ(Histograms::counter(h.green, 2), 4);
    EXPECT_EQ(Histograms::counter(h.green, 5), 1);
    EXPECT_EQ(Histograms::counter(h.green, 0), 1);
    EXPECT_EQ(Histograms::counter(h.blue, 3), 5);
    EXPECT_EQ(Histograms::counter(h.blue, 9), 1);

    // A picture without pixels is no failure: the count is 0 rather than -1, and three zeroed
    // blocks are still handed out.
    Ref empty(subhost::makePicture(0, 4));
    Histograms none;
    none.call(empty);
    EXPECT_EQ(none.count.integer(), 0);
    for (Variable* v : {&none.red, &none.blue, &none.green}) {
        ASSERT_TRUE(v->object());
        EXPECT_EQ(Histograms::total(*v), 0);
    }
}

TEST_F(ColourChannels, CountColorsFailuresReportMinusOne) {
    Ref otherKind(subhost::makePicture(2, 2, 32, subhost::kPrivatePixels));
    Ref deep = pictureOf(2, 1, {1, 2}, 24);
    for (HostPicture bad : {static_cast<HostPicture>(nullptr), otherKind.get(), deep.get()}) {
        Histograms h;
        // The variables start out holding blocks, so the test can tell variables that were emptied
        // from variables that were left alone.
        for (Variable* v : {&h.red, &h.blue, &h.green}) v->setObject(subhost::makeMemoryBlock(8));
        h.call(bad);
        EXPECT_EQ(h.count.integer(), -1);
        EXPECT_FALSE(h.red.object() || h.blue.object() || h.green.object()) << "the variables are emptied";
    }

    // One block cannot be made: the others stay in their variables, nothing is counted.
    Ref picture = randomPicture(4, 3, 5);
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(testing::Message() << "block " << failing << " fails");
        // The blocks made so far are added in, so that failing = 1, 2 or 3 picks out the first,
        // second or third block of this call.
        subhost::faults().failMemoryBlockAt = subhost::callCount("newMemoryBlock") + failing;
        Histograms h;
        h.call(picture);
        EXPECT_EQ(h.count.integer(), -1);
        // The order in which the method asks for its blocks, which is also its parameter order.
        // Only the variable whose block failed may end up null.
        Variable* inOrder[] = {&h.red, &h.blue, &h.green};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(inOrder[i]->object() == nullptr, i + 1 == failing);
            if (inOrder[i]->object()) {
                // The surviving blocks must hold zeros, which shows that the pixels were not
                // counted into any of them.
                EXPECT_EQ(Histograms::total(*inOrder[i]), 0);
            }
        }
    }
}

TEST_F(ColourChannels, CountColorsRefusesOneVariableForTwoHistograms) {
    Variable a, b, count;
    struct Case {
        Variable *red, *blue, *green;
    };
    // The pairs red and blue, red and green, and blue and green each share a variable once, and in
    // the last case all three do. Two histograms in one variable would lose one of the blocks.
    const Case cases[] = {{&a, &a, &b}, {&a, &b, &a}, {&b, &a, &a}, {&a, &a, &a}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.red == &a ? "a" : "b") << (c.blue == &a ? "a" : "b")
                                        << (c.green == &a ? "a" : "b"));
        Ref picture = randomPicture(4, 3, 5);
        // A variable named twice gets one block only, made the first time it is met.
        for (Variable* v : {c.red, c.blue, c.green})
            if (!v->object()) v->setObject(subhost::makeMemoryBlock(8));
        subhost::callPicture(plugin(), picture, "CountColorsQVX", {*c.red, *c.blue, *c.green, count});
        EXPECT_EQ(count.integer(), -1);
        EXPECT_FALSE(a.object() || b.object()) << "the variables are emptied";
        // The picture is released first, so that the audit lists nothing but blocks the call left
        // behind.
        picture = Ref();
        EXPECT_TRUE(subhost::audit().empty()) << "no block left behind";
        // The variables must let go of whatever they still hold before the host is reset for the
        // next case.
        a.setObject(nullptr);
        b.setObject(nullptr);
        subhost::reset();
    }
}

Ref tableBlock(const std::function<uint8_t(int)>& entry, int32_t size = 256) {
    Ref block(subhost::makeMemoryBlock(size));
    // Stops at the smaller of the block's size and 256: a short table is filled to its end, and
    // the bytes past 255 of a longer one are left as they were made.
    for (int i = 0; i < size && i < 256; ++i) subhost::memoryBlockBytes(block)[i] = entry(i);
    return block;
}

TEST_F(ColourChannels, TransformColorsMapsEachChannelThroughItsTable) {
    Ref picture = randomPicture(5, 3, 21);
    const std::vector<uint32_t> before = subhost::words(picture);
    Ref red = tableBlock([](int i) { return static_cast<uint8_t>(255 - i); });
    Ref green = tableBlock([](int i) { return static_cast<uint8_t>(i / 2); });
    Ref blue = tableBlock([](int i) { return static_cast<uint8_t>(i ^ 0x55); });
    Variable count;
    // The tables go in as red, blue, green. As the three functions differ, swapped tables would
    // show.
    subhost::callPicture(plugin(), picture, "TransformColorsQVX", {red, blue, green, count});
    EXPECT_EQ(count.integer(), 15);
    std::vector<uint32_t> expected;
    // The pixel 0x102030 becomes red 255 - 16 = 239, green 32 / 2 = 16 and blue 0x30 ^ 0x55 =
    // 0x65. The spare byte is left out of the expected word, because the method clears it.
    for (uint32_t p : before) expected.push_back(rgb(255 - (p >> 16 & 0xFF), (p >> 8 & 0xFF) / 2, (p & 0xFF) ^ 0x55));
    EXPECT_EQ(subhost::words(picture), expected);

    // At 300 bytes the table is longer than needed: the method asks for at least 256 bytes, not
    // for exactly that many.
    Ref identity = tableBlock([](int i) { return static_cast<uint8_t>(i); }, 300);
    subhost::callPicture(plugin(), picture, "TransformColorsQVX", {identity, identity, identity, count});
    EXPECT_EQ(count.integer(), 15);
    EXPECT_EQ(subhost::words(picture), expected) << "identity tables change nothing but byte 3";
    // The first call had already cleared byte 3, so the identity pass above could not show it
    // being cleared. Here it is set to 0xAB first and must come back as 0.
    for (uint32_t& p : expected) p |= 0xAB000000u;
    subhost::setWords(picture, expected);
    subhost::callPicture(plugin(), picture, "TransformColorsQVX", {identity, identity, identity, count});
    for (uint32_t& p : expected) p &= 0xFFFFFFu;
    EXPECT_EQ(subhost::words(picture), expected);
}

TEST_F(ColourChannels, TransformColorsRefusesMissingOrShortTablesAndUnreachablePictures) {
    Ref picture = randomPicture(4, 2, 3);
    Ref table = tableBlock([](int i) { return static_cast<uint8_t>(i + 1); });
    // One byte short of the 256 that an 8-bit channel value can index.
    Ref shortTable = tableBlock([](int i) { return static_cast<uint8_t>(i); }, 255);
    Unchanged same{picture};
    for (int slot = 0; slot < 3; ++slot) {
        for (HostMemoryBlock bad : {static_cast<HostMemoryBlock>(nullptr), shortTable.get()}) {
            std::vector<Arg> args = {table, table, table};
            // One slot is bad at a time while the other two hold a good table, so each parameter
            // has to be checked by itself.
            args[slot] = Arg(bad);
            Variable count;
            args.push_back(count);
            subhost::callPicture(plugin(), picture, "TransformColorsQVX", args);
            EXPECT_EQ(count.integer(), -1) << "slot " << slot;
        }
    }
    Ref otherKind(subhost::makePicture(2, 2, 32, subhost::kPrivatePixels));
    Ref deep = pictureOf(2, 1, {1, 2}, 24);
    for (HostPicture bad : {static_cast<HostPicture>(nullptr), otherKind.get(), deep.get()}) {
        Variable count;
        subhost::callPicture(plugin(), bad, "TransformColorsQVX", {table, table, table, count});
        EXPECT_EQ(count.integer(), -1);
    }
    same.check();
}

TEST_F(ColourChannels, TransformColorsWorksOnAHostThatCannotTellBlockSizes) {
    // The entry point is left out before the fresh plugin is made, and the call goes to that
    // instance rather than to plugin().
    subhost::omittedEntryPoints() = {"memoryBlockGetSize"};
    subhost::Plugin& fresh = freshPlugin();
    Ref picture = pictureOf(2, 1, {rgb(1, 2, 3, 4), rgb(250, 251, 252)});
    Ref table = tableBlock([](int i) { return static_cast<uint8_t>(i + 1); });
    Variable count;
    subhost::callPicture(fresh, picture, "TransformColorsQVX", {table, table, table, count});
    EXPECT_EQ(count.integer(), 2);
    EXPECT_EQ(subhost::words(picture), (std::vector<uint32_t>{rgb(2, 3, 4), rgb(251, 252, 253)}));
    // Without the entry point a table's size cannot be checked, so the method goes ahead with the
    // table as given, and the caller has to see to its 256 bytes.
    EXPECT_EQ(subhost::callCount("memoryBlockGetSize"), 0);
}

// Pictures that no method combining 3 x 2 pictures may accept: null, a size off by
// one either way, pixels the host keeps to itself, and 24 bits per pixel.
struct Misfits {
    Ref narrow = randomPicture(2, 2, 9), flat = randomPicture(3, 1, 9);
    Ref otherKind{subhost::makePicture(3, 2, 32, subhost::kPrivatePixels)};
    Ref deep = pictureOf(3, 2, {1, 2, 3, 4, 5, 6}, 24);
    // The members are initialised in the order they are declared, so this array has to stay below
    // the Ref members it reads. It holds no references of its own and is valid only as long as
    // they are.
    const HostPicture all[5] = {nullptr, narrow.get(), flat.get(), otherKind.get(), deep.get()};
};

TEST_F(ColourChannels, CombineTakesRedGreenAndBlueFromTheirPictures) {
    Ref target = randomPicture(3, 2, 1);
    // The three inputs carry different spare bytes, 0x12, 0x34 and 0x56; the result must have 0
    // there, and each input gives only its own channel.
    Ref red = pictureOf(3, 2, std::vector<uint32_t>(6, 0x12FF0000u));
    Ref blue = pictureOf(3, 2, std::vector<uint32_t>(6, 0x340000FFu));
    Ref green = pictureOf(3, 2, std::vector<uint32_t>(6, 0x5600FF00u));
    EXPECT_TRUE(callBool(target, "CombinePicturesQVX", {red, blue, green}));
    EXPECT_EQ(subhost::words(target), std::vector<uint32_t>(6, 0x00FFFFFFu));

    // Random inputs, the target also serving as the green one.
    Ref r = randomPicture(3, 2, 2), b = randomPicture(3, 2, 3);
    const std::vector<uint32_t> rw = subhost::words(r), bw = subhost::words(b);
    subhost::setWords(target, subhost::words(randomPicture(3, 2, 4)));
    // Copied before the call, because the call overwrites the target that it also reads green
    // from.
    const std::vector<uint32_t> gw = subhost::words(target);
    EXPECT_TRUE(callBool(target, "CombinePicturesQVX", {r, b, target}));
    std::vector<uint32_t> expected;
    for (int i = 0; i < 6; ++i) expected.push_back((rw[i] & 0xFF0000u) | (gw[i] & 0xFF00u) | (bw[i] & 0xFFu));
    EXPECT_EQ(subhost::words(target), expected);
}

TEST_F(ColourChannels, CombineRefusesNullUnlockableAndMismatchedPictures) {
    Ref target = randomPicture(3, 2, 6), a = randomPicture(3, 2, 7), b = randomPicture(3, 2, 8);
    Misfits misfits;
    Unchanged same{target, a, b};
    for (HostPicture bad : misfits.all)
        for (int slot = 0; slot < 3; ++slot) {
            // Two good pictures fill the three slots, and then one slot is replaced, so nothing
            // but the misfit can cause the refusal.
            std::vector<Arg> args = {a, b, a};
            args[slot] = Arg(bad);
            EXPECT_FALSE(callBool(target, "CombinePicturesQVX", args)) << "slot " << slot;
        }
    for (HostPicture bad : misfits.all) EXPECT_FALSE(callBool(bad, "CombinePicturesQVX", {a, b, a}));
    // The call locks the target and its three inputs, and a appears twice and is locked twice.
    // Whichever of the four locks fails, no pixel of the target may have been written yet.
    for (int n = 1; n <= 4; ++n) {
        failLockAt(n);
        EXPECT_FALSE(callBool(target, "CombinePicturesQVX", {a, b, a})) << "lock " << n << " fails";
    }
    same.check();
}

// ---- Blending and tinting -------------------------------------------------------------

class ColourBlend : public HostTest {};

struct BlendCase {
    double sourceWeight, destWeight;
    uint32_t source, dest, expected;
};

TEST_F(ColourBlend, WeightedBlendInFixedPointWrapsAndZeroesByte3) {
    // A weight becomes a whole number of 1024ths, and the sum is divided by 1024 and cut towards
    // zero. So 0.3 and 0.7 become 307 and 716, and 255 gives 255 * 1023 / 1024 = 254.75, cut to
    // 254: weights that add up to 1 need not keep white. Only the low byte is stored, so -50 comes
    // out as 206, and 4112 * 1 as 16.
    const BlendCase cases[] = {
        {0.5, 0.5, rgb(200, 100, 50, 0xAA), rgb(100, 50, 10, 0x55), rgb(150, 75, 30)},
        {0.75, 0.75, rgb(255, 255, 255), rgb(255, 255, 255), rgb(126, 126, 126)},  // 382 wraps to 126
        {-0.5, 0.0, rgb(100, 100, 100), rgb(1, 2, 3), rgb(206, 206, 206)},         // -50 as a byte
        {0.3, 0.7, rgb(255, 255, 255), rgb(255, 255, 255), rgb(254, 254, 254)},    // 307 + 716 = 1023
        {-0.001, 0.0, rgb(255, 255, 1), 0, rgb(0, 0, 0)},                          // -255 / 1024 truncates to 0
        {4112.0, 4112.0, rgb(1, 2, 0), 0, rgb(16, 32, 0)},                         // the largest accepted weights
        {1.0, -1.0, rgb(10, 200, 0), rgb(20, 100, 1), rgb(246, 100, 255)},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "weights " << c.sourceWeight << ", " << c.destWeight);
        // The target starts with random words, so a result that depended on its old contents would
        // fail.
        Ref target = randomPicture(2, 1, 3), source = pictureOf(2, 1, {c.source, c.source}),
            dest = pictureOf(2, 1, {c.dest, c.dest});
        EXPECT_TRUE(callBool(target, "BlendQVX", {source, c.sourceWeight, dest, c.destWeight}));
        EXPECT_EQ(subhost::words(target), (std::vector<uint32_t>{c.expected, c.expected}));
    }
}

TEST_F(ColourBlend, BlendIntoOneOfItsInputs) {
    // Here the target is the source input, and in the second call it is the dest input. The blue
    // of the second pixel shows both steps: (255 + 1) / 2 = 128, and then 1 + 128 = 129.
    Ref target = pictureOf(2, 1, {rgb(200, 0, 100, 9), rgb(0, 40, 255, 9)});
    Ref other = pictureOf(2, 1, {rgb(100, 50, 0), rgb(60, 0, 1)});
    EXPECT_TRUE(callBool(target, "BlendQVX", {target, 0.5, other, 0.5}));
    EXPECT_EQ(subhost::words(target), (std::vector<uint32_t>{rgb(150, 25, 50), rgb(30, 20, 128)}));
    EXPECT_TRUE(callBool(target, "BlendQVX", {other, 1.0, target, 1.0}));
    EXPECT_EQ(subhost::words(target), (std::vector<uint32_t>{rgb(250, 75, 50), rgb(90, 20, 129)}));
}

TEST_F(ColourBlend, WeightsBeyondThe32BitRangeAreRefused) {
    Ref target = randomPicture(2, 2, 1), source = randomPicture(2, 2, 2), dest = randomPicture(2, 2, 3);
    Unchanged same{target};
    // The limit is the largest sum a signed 32-bit integer holds for channel value 255. Weights of
    // 4112 and 4112 give 8224 * 1024 * 255 = 2147450880, which fits; 4113 and 4113 give
    // 2147973120, which does not. A single weight of 8225 passes the limit too, and NaN must be
    // refused in either place.
    const std::pair<double, double> refused[] = {{4113.0, 4113.0}, {8225.0, 0.0}, {0.0, -8225.0}, {1e300, 0.0},
                                                 {kNaN, 0.5}, {0.5, kNaN}, {-INFINITY, 0.0}};
    for (const auto& [s, d] : refused)
        EXPECT_FALSE(callBool(target, "BlendQVX", {source, s, dest, d})) << s << ", " << d;
    same.check();
    // The largest whole weight on its own, with the same sum as 4112 twice, so the limit applies
    // to both weights together.
    EXPECT_TRUE(callBool(target, "BlendQVX", {source, 8224.0, dest, 0.0}));
}

struct MaskCase {
    uint32_t source, dest, mask, expected;
};

TEST_F(ColourBlend, MaskRedByteSteersFromSourceToDest) {
    // With m the mask's red byte, a channel is (source * (255 - m) + dest * m) / 255: for m = 51,
    // 100 and 0 give 80, and 0 and 100 give 20. Several masks have 255 in the other three bytes,
    // which must make no difference.
    const MaskCase cases[] = {
        {rgb(0, 0, 0, 7), rgb(255, 255, 255, 7), rgb(128, 0, 0), rgb(128, 128, 128)},
        {rgb(255, 255, 255), rgb(0, 0, 0), rgb(128, 255, 255, 255), rgb(127, 127, 127)},
        {rgb(10, 20, 30, 1), rgb(200, 210, 220), rgb(0, 255, 255, 255), rgb(10, 20, 30)},
        {rgb(10, 20, 30), rgb(200, 210, 220, 1), rgb(255, 0, 0), rgb(200, 210, 220)},
        {rgb(100, 0, 255), rgb(0, 100, 255), rgb(51, 0, 0), rgb(80, 20, 255)},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask);
        Ref target = randomPicture(1, 2, 5), source = pictureOf(1, 2, {c.source, c.source}),
            dest = pictureOf(1, 2, {c.dest, c.dest}), mask = pictureOf(1, 2, {c.mask, c.mask});
        EXPECT_TRUE(callBool(target, "BlendWithMaskQVX", {source, dest, mask}));
        EXPECT_EQ(subhost::words(target), (std::vector<uint32_t>{c.expected, c.expected}));
    }
    // The target's own red byte, 255, selects dest, which is the target itself. Its colours stay,
    // and only the spare byte goes from 3 to 0.
    Ref target = pictureOf(1, 1, {rgb(255, 255, 255, 3)}), source = pictureOf(1, 1, {rgb(0, 0, 0)});
    EXPECT_TRUE(callBool(target, "BlendWithMaskQVX", {source, target, target})) << "target as dest and mask";
    EXPECT_EQ(subhost::wordAt(target, 0, 0), rgb(255, 255, 255));
}

TEST_F(ColourBlend, BlendsRefuseNullUnlockableAndMismatchedPictures) {
    Ref target = randomPicture(3, 2, 6), a = randomPicture(3, 2, 7), b = randomPicture(3, 2, 8);
    Misfits misfits;
    Unchanged same{target, a, b};
    for (HostPicture bad : misfits.all) {
        EXPECT_FALSE(callBool(target, "BlendQVX", {bad, 0.5, a, 0.5}));
        EXPECT_FALSE(callBool(target, "BlendQVX", {a, 0.5, bad, 0.5}));
        for (int slot = 0; slot < 3; ++slot) {
            std::vector<Arg> args = {a, b, a};
            args[slot] = Arg(bad);
            EXPECT_FALSE(callBool(target, "BlendWithMaskQVX", args)) << "slot " << slot;
        }
    }
    for (HostPicture bad : misfits.all) {
        EXPECT_FALSE(callBool(bad, "BlendQVX", {a, 0.5, b, 0.5}));
        EXPECT_FALSE(callBool(bad, "BlendWithMaskQVX", {a, b, a}));
    }
    // The number of locks is noted here, so that the two refusals below can be shown to have asked
    // for none.
    int locks = subhost::callCount("lockPictureDescription");
    EXPECT_FALSE(callBool(target, "BlendQVX", {nullptr, 0.5, a, 0.5}));
    EXPECT_FALSE(callBool(target, "BlendWithMaskQVX", {a, b, nullptr}));
    EXPECT_EQ(subhost::callCount("lockPictureDescription"), locks) << "a null input is refused before any lock";
    for (int n = 1; n <= 4; ++n) {
        // BlendQVX locks three pictures, the target and two inputs. A fault set for a fourth lock
        // would not be reached, and the call would succeed and change the target.
        if (n <= 3) {
            failLockAt(n);
            EXPECT_FALSE(callBool(target, "BlendQVX", {a, 0.5, b, 0.5})) << "lock " << n << " fails";
        }
        // Armed again because the call above has moved the lock count on.
        failLockAt(n);
        EXPECT_FALSE(callBool(target, "BlendWithMaskQVX", {a, b, a})) << "lock " << n << " fails";
    }
    same.check();
}

// The grey argument holds the weight of each channel out of 255, and the tint scales the resulting
// grey into the three output channels.
struct TintCase {
    uint32_t grey, tint, pixel, expected;
};

TEST_F(ColourBlend, TintGreysByOneColourAndTintsByAnother) {
    // In the first case the grey is (200 * 76 + 100 * 150 + 50 * 29) / 255 = 124.1, and the tint
    // turns it into 124, 116.8 and 93.4, cut to whole numbers. The clamp comes after the tint: a
    // grey of 765 with tint green 128 gives 384 and so 255, where a grey clamped first would have
    // given 128. The result's spare byte is 0.
    const TintCase cases[] = {
        {rgb(76, 150, 29), rgb(255, 240, 192), rgb(200, 100, 50, 0x80), rgb(124, 116, 93)},
        {0xFFFFFF, rgb(255, 128, 0), rgb(10, 20, 30, 1), rgb(60, 30, 0)},
        {0xFFFFFF, rgb(255, 128, 0), rgb(255, 255, 255), rgb(255, 255, 0)},  // grey 765 reaches the clamp
        {0xFF000000u | 0xFFFFFF, rgb(255, 128, 0), rgb(10, 20, 30), rgb(60, 30, 0)},  // top byte ignored
        {0, rgb(255, 255, 255), rgb(255, 255, 255, 255), 0},
        {rgb(255, 0, 0), rgb(0, 255, 0), rgb(77, 200, 200), rgb(0, 77, 0)},
        // (G * wg + R * wr) + B * wb lands just below 1 here; summed in another order it reaches 1.
        {rgb(1, 1, 1), 0xFFFFFF, rgb(20, 147, 88), 0},
    };
    for (const TintCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "grey " << c.grey << " tint " << c.tint);
        Ref target = pictureOf(1, 1, {c.pixel});
        EXPECT_TRUE(callBool(target, "TintPictureQVX", {c.grey, c.tint}));
        EXPECT_EQ(subhost::wordAt(target, 0, 0), c.expected);
    }
    Ref otherKind(subhost::makePicture(3, 2, 32, subhost::kPrivatePixels));
    Ref deep = pictureOf(1, 1, {0x808080}, 24);
    for (HostPicture bad : {static_cast<HostPicture>(nullptr), otherKind.get(), deep.get()})
        EXPECT_FALSE(callBool(bad, "TintPictureQVX", {0xFFFFFFu, 0xFFFFFFu}));
    EXPECT_EQ(subhost::colorAt(deep, 0, 0), 0x808080u);
}

TEST_F(ColourChannels, AFailedPixelLockGivesEachMethodsFailureResult) {
    // The picture itself is sound, so the armed fault is the only thing that can make the calls
    // below fail.
    Ref picture = randomPicture(4, 3, 8);
    Ref table = tableBlock([](int i) { return static_cast<uint8_t>(~i); });
    Unchanged same{picture};
    failLockAt(1);
    EXPECT_FALSE(callBool(picture, "InvertQVX", {0, 0, 4, 3}));
    failLockAt(1);
    EXPECT_EQ(subhost::callPicture(plugin(), picture, "CountColorQVX", {0u}).integer, -1);
    failLockAt(1);
    Histograms h;
    h.call(picture);
    EXPECT_EQ(h.count.integer(), -1);
    // The picture has to be locked before any histogram block is asked for. In the other order a
    // failed lock would leave blocks to be given back.
    EXPECT_EQ(subhost::callCount("newMemoryBlock"), 0);
    failLockAt(1);
    Variable count;
    subhost::callPicture(plugin(), picture, "TransformColorsQVX", {table, table, table, count});
    EXPECT_EQ(count.integer(), -1);
    failLockAt(1);
    EXPECT_FALSE(callBool(picture, "TintPictureQVX", {0xFFFFFFu, 0xFFFFFFu}));
    same.check();
}

// ---- Empty pictures ------------------------------------------------------------------

// Sides of 2^31 - 1 too, as a byte string may describe: nothing walks their rows.
TEST_F(ColourChannels, EmptyPicturesSucceedWithNothingToDo) {
    // One side is 0 in each pair, so there is no pixel to visit. Code that looped over the other
    // side or computed sizes from it would run for a very long time or overflow.
    for (auto [w, h] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{0, INT32_MAX}, std::pair{INT32_MAX, 0}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Ref p(subhost::makePicture(w, h)), q(subhost::makePicture(w, h));
        Ref table = tableBlock([](int i) { return static_cast<uint8_t>(i); });
        // These parameters are not neutral, so the answer true comes from handling the empty
        // picture and not from the shortcut for neutral arguments.
        for (const auto& [method, args] : kCurveCalls) EXPECT_TRUE(callBool(p, method, args)) << method;
        EXPECT_TRUE(callBool(p, "InvertQVX", {0, 0, 5, 5}));
        EXPECT_EQ(subhost::callPicture(plugin(), p, "CountColorQVX", {0u}).integer, 0);
        Variable count;
        subhost::callPicture(plugin(), p, "TransformColorsQVX", {table, table, table, count});
        EXPECT_EQ(count.integer(), 0);
        Histograms histograms;
        histograms.call(p);
        EXPECT_EQ(histograms.count.integer(), 0);
        // Reading the counters also needs the blocks to be there, so an empty picture still gets
        // all three.
        for (const Variable* block : {&histograms.red, &histograms.green, &histograms.blue})
            EXPECT_EQ(Histograms::total(*block), 0);
        EXPECT_TRUE(callBool(p, "CombinePicturesQVX", {q, q, p}));
        EXPECT_TRUE(callBool(p, "BlendQVX", {q, 0.5, q, 0.5}));
        EXPECT_TRUE(callBool(p, "BlendWithMaskQVX", {q, q, q}));
        EXPECT_TRUE(callBool(p, "TintPictureQVX", {0xFFFFFFu, 0xFFFFFFu}));
    }
}

// ---- Embedded mask and handle accessors ---------------------------------------------

class ColourMask : public HostTest {
protected:
    // The returned picture goes straight into a Ref, which releases it when the test is done with
    // it; a null result gives an empty Ref.
    static Ref mask(HostPicture picture, bool swap) {
        return Ref(subhost::callPicture(plugin(), picture, "EmbededMaskQVX", {swap}).object);
    }
    // The same method name used as an assignment. It gives no result, so a refusal can only be
    // seen from the pixels staying as they were.
    static void setMask(HostPicture picture, bool swap, HostPicture from) {
        subhost::assignMethod(plugin(), picture, "EmbededMaskQVX", {swap}, from);
    }
    static int32_t integer(HostPicture picture, const char* method) {
        return subhost::callPicture(plugin(), picture, method).integer;
    }
};

TEST_F(ColourMask, GetterShowsTheSpareByteAsGrey) {
    Ref picture = pictureOf(3, 2, {rgb(1, 2, 3, 0), rgb(9, 9, 9, 0x80), rgb(0, 0, 0, 0xFF),
                                   rgb(0xFF, 0, 0, 0x01), rgb(0, 0xFF, 0, 0x7F), rgb(7, 7, 7, 0)});
    // Kept so that the getter can be shown to leave the picture it reads alone.
    const uint32_t before0 = subhost::wordAt(picture, 0, 0);
    for (bool swap : {false, true}) {
        Ref grey = mask(picture, swap);
        ASSERT_TRUE(grey);
        EXPECT_EQ(subhost::pictureInfo(grey).depth, 32);
        std::vector<uint32_t> expected;
        for (uint32_t spare : {0x00u, 0x80u, 0xFFu, 0x01u, 0x7Fu, 0x00u}) {
            // With swap the byte is inverted: 0x80 gives 127 and 0 gives 255. The value fills red,
            // green and blue, and the new picture's own spare byte is 0.
            uint32_t v = swap ? 255 - spare : spare;
            expected.push_back(rgb(v, v, v, 0));
        }
        EXPECT_EQ(subhost::words(grey), expected) << "swap " << swap;
    }
    EXPECT_EQ(subhost::wordAt(picture, 0, 0), before0);
    // All spare bytes 0: black, or white with swap.
    Ref plain = pictureOf(2, 1, {rgb(5, 6, 7), rgb(8, 9, 10)});
    EXPECT_EQ(subhost::words(mask(plain, false)), std::vector<uint32_t>(2, 0u));
    EXPECT_EQ(subhost::words(mask(plain, true)), std::vector<uint32_t>(2, 0xFFFFFFu));
}

TEST_F(ColourMask, SetterTakesTheRedByteAndKeepsTheColours) {
    Ref red = pictureOf(2, 1, {rgb(255, 0, 0), rgb(255, 0, 0)});
    for (bool swap : {false, true}) {
        // The two pixels start with spare bytes 0x55 and 0; both must end with the same value, so
        // the old one plays no part.
        Ref target = pictureOf(2, 1, {rgb(1, 2, 3, 0x55), rgb(4, 5, 6, 0)});
        setMask(target, swap, red);
        const uint32_t spare = swap ? 0u : 255u;
        EXPECT_EQ(subhost::words(target), (std::vector<uint32_t>{rgb(1, 2, 3, spare), rgb(4, 5, 6, spare)}));
    }
    // Round trip from a grey picture: the same picture back, spare byte 0.
    Ref greyRamp = pictureOf(4, 2, {rgb(0, 0, 0), rgb(10, 10, 10), rgb(128, 128, 128), rgb(255, 255, 255),
                                    rgb(1, 1, 1), rgb(77, 77, 77), rgb(200, 200, 200), rgb(254, 254, 254)});
    Ref target = randomPicture(4, 2, 21);
    // The ramp has equal channels and spare byte 0, which is the form the getter produces, so
    // storing it and reading it back must give the same words. The target's random colours must
    // not show in the result.
    setMask(target, false, greyRamp);
    EXPECT_EQ(subhost::words(mask(target, false)), subhost::words(greyRamp));
    // The mask comes from the red byte alone.
    Ref mixed = pictureOf(1, 1, {rgb(0x12, 0x34, 0x56, 0x78)});
    Ref one = pictureOf(1, 1, {rgb(9, 8, 7, 6)});
    setMask(one, true, mixed);
    // The red byte 0x12 is 18, so with swap the stored byte is 237; green, blue and the mask's own
    // spare byte are not used.
    EXPECT_EQ(subhost::wordAt(one, 0, 0), rgb(9, 8, 7, 255 - 0x12));
}

TEST_F(ColourMask, ASmallerMaskLeavesTheSpareBytesOutsideIt) {
    Ref target = pictureOf(3, 2, {rgb(1, 1, 1, 11), rgb(2, 2, 2, 22), rgb(3, 3, 3, 33),
                                  rgb(4, 4, 4, 44), rgb(5, 5, 5, 55), rgb(6, 6, 6, 66)});
    Ref small = pictureOf(2, 1, {rgb(100, 0, 0), rgb(200, 0, 0)});
    // The mask is aligned to the top left corner, so only the first two pixels of the top row
    // change, to 100 and 200; the other four keep their spare bytes.
    setMask(target, false, small);
    EXPECT_EQ(subhost::words(target), (std::vector<uint32_t>{rgb(1, 1, 1, 100), rgb(2, 2, 2, 200), rgb(3, 3, 3, 33),
                                                             rgb(4, 4, 4, 44), rgb(5, 5, 5, 55), rgb(6, 6, 6, 66)}));
    // A larger mask is read only where the target has pixels.
    Ref large = randomPicture(5, 4, 3);
    Ref two = pictureOf(1, 1, {rgb(7, 7, 7)});
    setMask(two, false, large);
    // The shift binds tighter than the mask, so this takes the red byte of the large picture's top
    // left pixel.
    EXPECT_EQ(subhost::wordAt(two, 0, 0), rgb(7, 7, 7, subhost::wordAt(large, 0, 0) >> 16 & 0xFF));
}

TEST_F(ColourMask, OtherDepthsCopyForReadingAndAreRefusedForWriting) {
    Ref deep = pictureOf(2, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0}, 24);
    // With swap, a spare byte of 0 reads as white, which tells a real result from a picture left
    // black.
    Ref grey = mask(deep, true);
    ASSERT_TRUE(grey);
    EXPECT_EQ(subhost::words(grey), std::vector<uint32_t>(4, 0xFFFFFFu)) << "its 32-bit copy has spare bytes 0";
    Ref red = pictureOf(2, 2, std::vector<uint32_t>(4, rgb(255, 0, 0)));
    // Writing through a 32-bit copy would change only the copy, so a 24-bit target is left as it
    // was, without any report.
    setMask(deep, false, red);
    EXPECT_EQ(subhost::colorAt(deep, 0, 0), 0x102030u);
    EXPECT_EQ(subhost::colorAt(deep, 1, 1), 0xA0B0C0u);
    // A 24-bit mask is read through its copy.
    Ref target = pictureOf(2, 2, std::vector<uint32_t>(4, rgb(1, 2, 3)));
    setMask(target, false, deep);
    // The mask's pixel at column 1, row 0 is 0x405060, and its red byte 0x40 becomes the spare
    // byte.
    EXPECT_EQ(subhost::wordAt(target, 1, 0), rgb(1, 2, 3, 0x40));
}

TEST_F(ColourMask, FailuresGiveNullOrChangeNothing) {
    Ref picture = randomPicture(3, 3, 5);
    Ref red = pictureOf(3, 3, std::vector<uint32_t>(9, rgb(255, 0, 0)));
    Unchanged same{picture};
    EXPECT_FALSE(mask(nullptr, false));
    EXPECT_FALSE(mask(Ref(subhost::makePicture(2, 2, 32, subhost::kPrivatePixels)), false));
    failLockAt(1);  // the picture itself
    EXPECT_FALSE(mask(picture, false));
    // Counted from the pictures made so far, so the failure hits the new picture the getter asks
    // for next.
    subhost::faults().failNewPictureAt = subhost::callCount("newPicture") + 1;
    EXPECT_FALSE(mask(picture, false));
    failLockAt(2);  // the new picture
    EXPECT_FALSE(mask(picture, false));
    // The lock fault is switched off so that the next two refusals come from the shape of the new
    // picture alone.
    subhost::faults().failMemoryLockAt = 0;
    subhost::faults().newPictureDepth = 24;  // a new picture that is not 32-bit is given back
    EXPECT_FALSE(mask(picture, false));
    subhost::faults().newPictureDepth = 0;
    // The new picture comes back one pixel narrower than the source, and rows of the asked width
    // would run past its own.
    subhost::faults().newPictureWidthChange = -1;  // nor one narrower than asked for
    EXPECT_FALSE(mask(picture, false));
    subhost::faults().newPictureWidthChange = 0;

    setMask(picture, false, nullptr);
    failLockAt(1);
    setMask(picture, false, red);
    // With one or the other of the setter's two locks failing, the target must stay as it was, so
    // both have to be held before the first byte is written.
    failLockAt(2);
    setMask(picture, false, red);
    setMask(Ref(subhost::makePicture(3, 3, 32, subhost::kPrivatePixels)), false, red);
    same.check();
}

TEST_F(ColourMask, DescriptionWordsAndTheNullMethods) {
    Ref packed(subhost::makePicture(2, 2));
    Ref other(subhost::makePicture(2, 2, 32, subhost::kPrivatePixels));
    // A packed bitmap reports type 5, and a picture of another kind reports the host's own number
    // for it. -1 is kept for a null picture.
    EXPECT_EQ(integer(packed, "DataTypeQVX"), 5);
    EXPECT_EQ(integer(other, "DataTypeQVX"), subhost::kPrivatePixels);
    EXPECT_EQ(integer(nullptr, "DataTypeQVX"), -1);
    // The method returns an int32_t, so both sides are cut to their low 32 bits before they are
    // compared.
    EXPECT_EQ(static_cast<uint32_t>(integer(packed, "DataHandleQVX")),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(subhost::pictureHandle(packed))));
    EXPECT_EQ(integer(nullptr, "DataHandleQVX"), -1);
    // The accessors read the description under a lock and have to release it again before they
    // return.
    EXPECT_EQ(subhost::descriptionLocks(packed), 0);
    // Both methods give null whatever the picture is; the null picture is included to show that
    // they do not read it.
    for (HostPicture p : {packed.get(), other.get(), static_cast<HostPicture>(nullptr)}) {
        EXPECT_FALSE(Ref(subhost::callPicture(plugin(), p, "PicHandleQVX").object));
        EXPECT_FALSE(Ref(subhost::callPicture(plugin(), p, "PicHandleDataQVX").object));
    }
}

TEST_F(ColourMask, MakeHBITMAPGivesADeviceBitmapOfThePicture) {
    Ref picture = pictureOf(3, 2, {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255),
                                   rgb(1, 2, 3), rgb(0x80, 0x40, 0x20), rgb(255, 255, 255)});
    // Counted at the system's imports, the loaded library's included: the method
    // holds one bitmap afterwards, which the program deletes.
    const int objectsAtStart = testscreen::gdiObjects();
    // The baselines are taken after the picture is made, so that its own memory does not count as
    // a leak.
    const long blocksAtStart = testscreen::globalBlocks();
    const int32_t handle = integer(picture, "MakeHBITMAPQVX");
    EXPECT_EQ(subhost::descriptionLocks(picture), 0);
    // The cast through uint32_t keeps a handle with its top bit set from being sign-extended into
    // a wrong 64-bit pointer.
    void* bitmap = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)));
    // A zero handle is not judged yet, as the platform may have no device bitmaps; the direct call
    // below decides that.
    if (handle) {
        EXPECT_EQ(testscreen::gdiObjects(), objectsAtStart + 1) << "the bitmap handed out, nothing else";
        EXPECT_EQ(testscreen::globalBlocks(), blocksAtStart);
    }
    // The operation behind the method, called directly: one bitmap made, nothing else.
    const int objectsBefore = testscreen::gdiObjects();
    void* probe = os::deviceBitmapFromDib(subhost::pictureHandle(picture));
    // If the underlying operation makes nothing either, zero is the right answer from the method
    // and the rest of the test does not apply.
    if (!probe) {
        EXPECT_EQ(handle, 0) << "no device bitmaps on this platform";
        return;
    }
    EXPECT_EQ(testscreen::gdiObjects(), objectsBefore + 1);
    os::deleteDeviceBitmap(probe);
    EXPECT_EQ(testscreen::gdiObjects(), objectsBefore);

    // The operation has just worked on the same picture, so from here a zero handle is a failure
    // of the method itself.
    ASSERT_NE(handle, 0);
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(testscreen::deviceBitmapPixels(bitmap, &width, &height, &pixels));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    std::vector<uint32_t> expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) expected.push_back(subhost::colorAt(picture, x, y));
    EXPECT_EQ(pixels, expected);
    testscreen::deleteDeviceBitmap(bitmap);
    // The object count alone could balance by accident, so the handle itself is also checked to be
    // gone.
    EXPECT_FALSE(testscreen::isDeviceBitmap(bitmap));
    EXPECT_EQ(testscreen::gdiObjects(), objectsAtStart) << "the program deleted it";
    EXPECT_EQ(testscreen::globalBlocks(), blocksAtStart);
}

TEST_F(ColourMask, MakeHBITMAPRefusesWhatIsNoWholePackedBitmap) {
    EXPECT_EQ(integer(nullptr, "MakeHBITMAPQVX"), 0);
    Ref other(subhost::makePicture(2, 2, 32, subhost::kPrivatePixels));
    EXPECT_EQ(integer(other, "MakeHBITMAPQVX"), 0);
    EXPECT_EQ(subhost::descriptionLocks(other), 0);
    // An 8-bit picture's block holds no colour table, so its header promises more
    // than the block holds.
    Ref indexed(subhost::makePicture(4, 2, 8));
    // The size check has to count the colour table that the header calls for, not just the pixel
    // rows.
    EXPECT_EQ(integer(indexed, "MakeHBITMAPQVX"), 0);
    // A header whose height lies.
    Ref lying(subhost::makePicture(4, 2));
    auto* header = static_cast<uint8_t*>(os::globalLock(subhost::pictureHandle(lying)));
    const int32_t tall = 4000;
    // Byte 8 of a packed bitmap's header is its height field. It now claims 4000 rows in a block
    // made for 2, so trusting it would read far past the end.
    std::memcpy(header + 8, &tall, 4);
    // The test's own lock is given back before the call, which has to lock the same handle itself.
    os::globalUnlock(subhost::pictureHandle(lying));
    EXPECT_EQ(integer(lying, "MakeHBITMAPQVX"), 0);
    failLockAt(1);
    Ref packed(subhost::makePicture(2, 2));
    EXPECT_EQ(integer(packed, "MakeHBITMAPQVX"), 0) << "no handle to lock";
}

TEST_F(ColourMask, MakeHBITMAPWithoutTheScreensDeviceContextOrABitmapGivesZeroAndHoldsNothing) {
    // A negative count marks a platform without these objects, where there would be nothing to
    // count.
    if (testscreen::gdiObjects() < 0) GTEST_SKIP() << "no device contexts or device bitmaps without Windows";
    Ref picture = pictureOf(2, 2, {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(9, 9, 9)});
    // The method as linked into this program, whose system calls the test can fail
    // (the library loaded through the host keeps its own count). In order: the
    // screen's device context, the device bitmap; past them nothing fails.
    struct Case {
        int failingCall;
        bool made;
    };
    const int before = testscreen::gdiObjects();
    const long blocksBefore = testscreen::globalBlocks();
    // The first two calls fail in turn and must give zero. The third fault is never reached, so
    // that case succeeds and shows that no further system call can fail along the way.
    for (const Case& c : {Case{1, false}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.failingCall);
        os::failSystemCallAt(c.failingCall);
        // Called directly rather than by name through the host, because the fault set above acts
        // only on the copy linked into this program.
        const int32_t handle = MakeHBITMAPQVX(picture);
        // Switched off at once, so that the deletion and the checks below run without a fault.
        os::failSystemCallAt(0);
        EXPECT_EQ(handle != 0, c.made);
        EXPECT_EQ(testscreen::gdiObjects(), before + (c.made ? 1 : 0));
        EXPECT_EQ(subhost::descriptionLocks(picture), 0);
        // The picture's memory must be unlocked on the failing paths too, or each failed call
        // would leave one more lock on the handle.
        EXPECT_EQ(os::globalLockCount(subhost::pictureHandle(picture)), 0);
        // The test owns the bitmap it was handed, so it deletes it here, which brings the object
        // count back to its start for the next case.
        if (handle) os::deleteDeviceBitmap(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(handle))));
        EXPECT_EQ(testscreen::gdiObjects(), before);
        EXPECT_EQ(testscreen::globalBlocks(), blocksBefore);
    }
}

}  // namespace
