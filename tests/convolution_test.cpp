// The separable convolution: its two passes on plain pixel arrays, and the
// PictureConvolutionQVX class through the host.
#include <vector>

#include "filters/convolution_kernels.h"
#include "tests/filter_support.h"
#include "tests/support.h"

namespace {


PlainPixels Transposed(PlainPixels& p) {
    PlainPixels t(p.height, p.width);
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) t.at(y, x) = p.at(x, y);
    return t;
}

constexpr uint32_t kAll = kConvolveRed | kConvolveGreen | kConvolveBlue;
constexpr uint32_t kUntouched = 0xC3A5F00Fu;

using Pass = void (*)(const PixelView&, const PixelView&, const double*, int32_t, uint32_t);

// Runs a pass over a line of pixels laid out along its direction: a row for the
// horizontal pass, a column for the vertical one.
std::vector<uint32_t> RunLine(Pass pass, const std::vector<uint32_t>& line, const std::vector<double>& taps,
                              uint32_t channels) {
    const int32_t n = static_cast<int32_t>(line.size());
    const bool rows = pass == ConvolveRows;
    PlainPixels in(rows ? n : 1, rows ? 1 : n), out(rows ? n : 1, rows ? 1 : n, kUntouched);
    in.words = line;
    pass(in.view(), out.view(), taps.data(), static_cast<int32_t>(taps.size()), channels);
    return out.words;
}

class ConvolutionKernel : public testing::TestWithParam<Pass> {};

TEST_P(ConvolutionKernel, SumsAreTruncatedThenClamped) {
    struct Case {
        uint32_t a, b, c;  // red samples, first tap's first
        double t0, t1, t2;
        uint32_t expected;
    };
    const Case cases[] = {
        {100, 200, 50, 0.25, 0.5, 0.25, 137},  // 137.5
        {100, 200, 50, 0.0, -1.0, 0.0, 0},     // negative
        {100, 200, 50, 0.0, 1.5, 0.0, 255},    // 300
        {100, 1, 50, 0.0, 254.99, 0.0, 254},
        {100, 200, 50, -0.01, 0.0, 0.0, 0},    // -1: truncates to -1, clamps to 0
        {0, 1, 0, 0.0, 1e300, 0.0, 255},       // far beyond 32 bits
        {100, 200, 50, 1.0, 0.0, 0.0, 100},    // the first tap weights the first sample
        {100, 200, 50, 0.0, 0.0, 1.0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t0 << " " << c.t1 << " " << c.t2);
        std::vector<uint32_t> out = RunLine(GetParam(), {Rgb(c.a, 1, 2), Rgb(c.b, 3, 4), Rgb(c.c, 5, 6)},
                                            {c.t0, c.t1, c.t2}, kConvolveRed);
        EXPECT_EQ(out[1], (kUntouched & 0xFF000000u) | Rgb(c.expected, 3, 4)) << "green, blue and spare byte kept";
        EXPECT_EQ(out[0], kUntouched);
        EXPECT_EQ(out[2], kUntouched);
    }
}

TEST_P(ConvolutionKernel, TapsAreAddedFirstToLast) {
    // Added from the last tap back, or in other groupings (pairs of lanes, the first
    // eight apart from the rest), the first sum falls to 25.999999999999996 and the
    // second rises to 117.
    struct Case {
        std::vector<uint32_t> red;  // the window, then what the last centre needs after it
        std::vector<double> taps;
        uint32_t expected;  // at the only centre, A
    };
    const Case cases[] = {
        {{15, 14, 77}, {0.1, 0.1, 0.3}, 26},  // 26 exactly
        {{128, 189, 226, 155, 111, 71, 96, 85, 98, 11, 0, 0, 0, 0, 0}, std::vector<double>(10, 0.1),
         116},  // 116.99999999999999
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.taps.size() << " taps");
        std::vector<uint32_t> line;
        for (uint32_t red : c.red) line.push_back(Rgb(red, 9, 9));
        const std::size_t centre = c.taps.size() / 2;
        std::vector<uint32_t> out = RunLine(GetParam(), line, c.taps, kConvolveRed);
        EXPECT_EQ(out[centre], (kUntouched & 0xFF000000u) | Rgb(c.expected, 9, 9));
    }
}

TEST_P(ConvolutionKernel, WindowsAndCentreRange) {
    // Four taps (A = 2) over nine samples: centres 2 .. 5, window x - 2 .. x + 1. An
    // impulse of 50 at 4 shows the taps in reverse, each channel selected alone.
    const std::vector<double> taps = {1, 2, 3, 4};
    struct Case {
        uint32_t channels;
        int shift;
    };
    for (const Case& c : {Case{kConvolveRed, 16}, Case{kConvolveGreen, 8}, Case{kConvolveBlue, 0}}) {
        SCOPED_TRACE(c.channels);
        std::vector<uint32_t> line(9, Rgb(7, 7, 7) & ~(255u << c.shift));
        line[4] |= 50u << c.shift;
        std::vector<uint32_t> out = RunLine(GetParam(), line, taps, c.channels | 8 | 0x100);
        const uint32_t expected[9] = {0, 0, 0, 200, 150, 100, 0, 0, 0};
        for (int i = 0; i < 9; ++i) {
            if (i < 2 || i > 5) {
                EXPECT_EQ(out[i], kUntouched) << i;
                continue;
            }
            const uint32_t others = line[i] & ~(255u << c.shift) & 0xFFFFFF;
            EXPECT_EQ(out[i], (kUntouched & 0xFF000000u) | others | (expected[i] << c.shift)) << i;
        }
    }
}

TEST_P(ConvolutionKernel, IdentityTapsAndNoChannelCopyTheCentres) {
    // (0, 1, 0) on every channel and any taps on none both copy colour bytes.
    std::vector<uint32_t> line = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 0x01020304};
    for (auto [taps, channels] : {std::pair<std::vector<double>, uint32_t>{{0, 1, 0}, kAll}, {{9, -9, 9}, 0}}) {
        std::vector<uint32_t> out = RunLine(GetParam(), line, taps, channels);
        EXPECT_EQ(out[0], kUntouched);
        EXPECT_EQ(out[4], kUntouched);
        for (int i = 1; i < 4; ++i) EXPECT_EQ(out[i], (kUntouched & 0xFF000000u) | (line[i] & 0xFFFFFF)) << i;
    }
}

TEST_P(ConvolutionKernel, LastCentreIsTheLengthLessTwiceTheHalfWidth) {
    // The last centre is n - 2A: three taps (A = 1) need three samples, five taps
    // (A = 2) need six, not five.
    EXPECT_EQ(RunLine(GetParam(), {1, 2}, {1, 1, 1}, kAll), std::vector<uint32_t>(2, kUntouched));
    EXPECT_NE(RunLine(GetParam(), {1, 2, 3}, {1, 1, 1}, kAll)[1], kUntouched);
    EXPECT_EQ(RunLine(GetParam(), {1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}, kAll), std::vector<uint32_t>(5, kUntouched));
    std::vector<uint32_t> six = RunLine(GetParam(), {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1}, kAll);
    EXPECT_EQ(six[2], (kUntouched & 0xFF000000u) | Rgb(0, 0, 15));
    EXPECT_EQ(six[3], kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Passes, ConvolutionKernel, testing::Values(Pass(ConvolveRows), Pass(ConvolveColumns)),
                         [](const testing::TestParamInfo<Pass>& info) {
                             return info.param == ConvolveRows ? "Rows" : "Columns";
                         });

TEST(ConvolutionKernelPasses, ColumnsOfAPictureAreTheRowsOfItsTransposition) {
    // On a whole picture the vertical pass computes what the horizontal pass computes
    // on the transposed picture, and covers every column of its centre rows.
    PlainPixels in(7, 9), out(7, 9, kUntouched), outT(9, 7, kUntouched);
    uint32_t state = 99;
    for (uint32_t& w : in.words) w = state = state * 1664525u + 1013904223u;
    PlainPixels inT = Transposed(in);
    const std::vector<double> taps = {0.5, -0.25, 1.125, 0.75, 0.0625};
    ConvolveColumns(in.view(), out.view(), taps.data(), 5, kConvolveRed | kConvolveBlue);
    ConvolveRows(inT.view(), outT.view(), taps.data(), 5, kConvolveRed | kConvolveBlue);
    EXPECT_EQ(Transposed(outT).words, out.words);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const bool centre = y >= 2 && y <= 9 - 4;
            EXPECT_EQ(out.at(x, y) == kUntouched, !centre) << x << "," << y;
        }
}

// ---- The class, through the host ---------------------------------------------------

using subhost::Ref;

class Convolution : public FilterObjectTest {
protected:
    Convolution() : FilterObjectTest("PictureConvolutionQVX") {}

    bool run(int channels) { return subhost::callMethod(plugin(), object, "Run", {channels}).boolean(); }
    double tap(const char* pass, int index) { return subhost::callMethod(plugin(), object, pass, {index}).real; }
    void setTap(const char* pass, int index, double value) {
        subhost::assignMethod(plugin(), object, pass, {index}, value);
    }
    void setTaps(const std::vector<double>& taps) {
        subhost::setProperty(object, "ValueCount", static_cast<int>(taps.size()));
        for (int k = 0; k < static_cast<int>(taps.size()); ++k) {
            setTap("Hor", k, taps[k]);
            setTap("Ver", k, taps[k]);
        }
    }
    // Source and a destination filled with one word, both held by the object.
    void assign(const Ref& source, const Ref& target, uint32_t fill) {
        subhost::setWords(target, std::vector<uint32_t>(subhost::words(target).size(), fill));
        subhost::setProperty(object, "SourcePicture", source);
        subhost::setProperty(object, "DestinationPicture", target);
    }
};

TEST_F(Convolution, CoefficientIndexesOutOfRangeReadZeroAndIgnoreAssignment) {
    ASSERT_TRUE(object);
    EXPECT_EQ(subhost::getProperty(object, "ValueCount").integer, 3);
    setTap("Ver", 0, 0.5);
    setTap("Ver", 19, 1.5);
    setTap("Hor", 0, -2.5);
    setTap("Hor", 19, 3.5);
    for (int index : {20, -1, 100, 21}) {
        setTap("Ver", index, 7.0);
        setTap("Hor", index, 7.0);
        EXPECT_EQ(tap("Ver", index), 0.0) << index;
        EXPECT_EQ(tap("Hor", index), 0.0) << index;
    }
    EXPECT_EQ(tap("Ver", 0), 0.5);
    EXPECT_EQ(tap("Ver", 19), 1.5);
    EXPECT_EQ(tap("Hor", 0), -2.5) << "Ver(20) is not the first horizontal tap";
    EXPECT_EQ(tap("Hor", 19), 3.5);
    for (int k = 1; k < 19; ++k) EXPECT_EQ(tap("Ver", k) + tap("Hor", k), 0.0) << k;
}

TEST_F(Convolution, CentreTapCopiesTheInteriorAndLeavesTheBands) {
    // One tap of 1 at the centre (index A) copies what it covers: columns A .. W - 2A
    // in pass 1, then rows A .. H - 2A over every column in pass 2. Rows outside
    // keep their content; the side columns come from the intermediate picture.
    struct Case {
        int count, channels;
        double centre;
    };
    const Case cases[] = {{2, 7, 1.0}, {3, 7, 1.0}, {3, 0, 5.0}, {4, 7, 1.0}, {5, 7, 1.0}, {20, 7, 1.0}};
    const int W = 31, H = 30;
    Ref source = randomPicture(W, H, 5);
    Ref target(subhost::makePicture(W, H));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ValueCount " << c.count << " channels " << c.channels);
        std::vector<double> taps(c.count, 0.0);
        const int half = c.count / 2;
        taps[half] = c.centre;
        setTaps(taps);
        assign(source, target, 0xEEEEEEEEu);
        ASSERT_TRUE(run(c.channels));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t got = subhost::wordAt(target, x, y);
                ASSERT_EQ(got >> 24, 0xEEu) << "spare byte never written, at " << x << "," << y;
                if (y < half || y > H - 2 * half) {
                    ASSERT_EQ(got, 0xEEEEEEEEu) << "rows outside untouched, at " << x << "," << y;
                } else if (x >= half && x <= W - 2 * half) {
                    ASSERT_EQ(got & 0xFFFFFF, subhost::wordAt(source, x, y) & 0xFFFFFF) << "at " << x << "," << y;
                }
            }
    }
}

TEST_F(Convolution, SideColumnsComeFromTheNewIntermediatePictureTopRowFirst) {
    // Pass 1 leaves the intermediate's columns left of A and right of W - 2A as the
    // host made them; pass 2 still covers them, so in rows A .. H - 2A the
    // destination's side columns are made of that content, addressed from the top
    // row down. One vertical tap of 1 at index j takes a selected channel from the
    // intermediate's row y - A + j, the others are copied from its row y, and the
    // spare byte stays the destination's. The host's new pictures differ row by row.
    struct Case {
        int count, tap, channels;
    };
    const Case cases[] = {{3, 0, kConvolveRed | kConvolveBlue}, {3, 2, 7}, {5, 4, kConvolveGreen}, {4, 1, 0},
                          {2, 0, 7}, {5, 0, 7}};
    const int W = 9, H = 8;
    Ref source = randomPicture(W, H, 11);
    Ref target(subhost::makePicture(W, H));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ValueCount " << c.count << " tap " << c.tap << " channels " << c.channels);
        const int A = c.count / 2;
        std::vector<double> horizontal(c.count, 0.0), vertical(c.count, 0.0);
        horizontal[A] = 1.0;
        vertical[c.tap] = 1.0;
        subhost::setProperty(object, "ValueCount", c.count);
        for (int k = 0; k < c.count; ++k) {
            setTap("Hor", k, horizontal[k]);
            setTap("Ver", k, vertical[k]);
        }
        assign(source, target, 0xEEEEEEEEu);
        const int intermediate = subhost::callCount("newPicture") + 1;
        ASSERT_TRUE(run(c.channels));
        // The intermediate after pass 1: the source's colours between the sides.
        auto between = [&](int x, int y) {
            return x >= A && x <= W - 2 * A ? subhost::wordAt(source, x, y) : subhost::initialWord(intermediate, x, y);
        };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint32_t expected = 0xEEEEEEEEu;
                if (y >= A && y <= H - 2 * A) {
                    const uint32_t summed = between(x, y - A + c.tap), copied = between(x, y);
                    expected &= 0xFF000000u;
                    for (auto [channel, mask] : {std::pair{kConvolveRed, 0xFF0000u}, {kConvolveGreen, 0xFF00u},
                                                 {kConvolveBlue, 0xFFu}})
                        expected |= (c.channels & channel ? summed : copied) & mask;
                }
                const uint32_t got = subhost::wordAt(target, x, y);
                ASSERT_EQ(got, expected) << "at " << x << "," << y << std::hex << ": " << got << ", not " << expected;
            }
    }
}

TEST_F(Convolution, BothPassesApplyTheirOwnTapsToTheSelectedChannels) {
    // Horizontal (0.25, 0.5, 0.25) then vertical (0, 2, 0) on red and blue only: the
    // red samples 100, 200, 50 give 137 in pass 1 (137.5 truncated) and 255 in pass 2;
    // green is copied; blue 40, 40, 40 gives 40 then 80.
    Ref source = pictureOf(3, 3, {0x000000, 0x000000, 0x000000,  //
                                  0x640128, 0xC80228, 0x320328,  //
                                  0x000000, 0x000000, 0x000000});
    Ref target(subhost::makePicture(3, 3));
    assign(source, target, 0xEEEEEEEEu);
    const double horizontal[3] = {0.25, 0.5, 0.25}, vertical[3] = {0, 2, 0};
    for (int k = 0; k < 3; ++k) {
        setTap("Hor", k, horizontal[k]);
        setTap("Ver", k, vertical[k]);
    }
    ASSERT_TRUE(run(kConvolveRed | kConvolveBlue | 8));
    EXPECT_EQ(subhost::wordAt(target, 1, 1), 0xEEFF0250u);
    EXPECT_EQ(subhost::wordAt(target, 1, 0), 0xEEEEEEEEu);
}

TEST_F(Convolution, NarrowPicturesSkipAPassAndStillSucceed) {
    // Two columns with three taps: pass 1 has no centre, pass 2 still fills rows
    // 1 .. H - 2 from the intermediate picture's initial content.
    Ref source = randomPicture(2, 4, 6);
    Ref target(subhost::makePicture(2, 4));
    assign(source, target, 0xEEEEEEEEu);
    setTaps({0, 1, 0});
    ASSERT_TRUE(run(7));
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(subhost::wordAt(target, x, 0), 0xEEEEEEEEu);
        EXPECT_EQ(subhost::wordAt(target, x, 3), 0xEEEEEEEEu);
        EXPECT_EQ(subhost::wordAt(target, x, 1) >> 24, 0xEEu);
    }
    Ref flat = randomPicture(5, 1, 6), flatTarget(subhost::makePicture(5, 1));
    assign(flat, flatTarget, 0xEEEEEEEEu);
    ASSERT_TRUE(run(7));
    EXPECT_EQ(subhost::words(flatTarget), std::vector<uint32_t>(5, 0xEEEEEEEEu)) << "one row: pass 2 has no centre";
    // No columns, and more rows than one band of the passes holds: nothing to write,
    // for taps in doubles as in whole numbers.
    Ref empty(subhost::makePicture(0, 140000)), emptyTarget(subhost::makePicture(0, 140000));
    assign(empty, emptyTarget, 0xEEEEEEEEu);
    EXPECT_TRUE(run(7));
    setTaps({0.3, 0.3, 0.4});
    EXPECT_TRUE(run(7));
}

TEST_F(Convolution, SourceAsDestinationReadsOnlyTheIntermediate) {
    Ref picture = randomPicture(6, 5, 8);
    const std::vector<uint32_t> before = subhost::words(picture);
    subhost::setProperty(object, "SourcePicture", picture);
    subhost::setProperty(object, "DestinationPicture", picture);
    setTaps({0, 1, 0});
    ASSERT_TRUE(run(7));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            if (y == 0 || y == 4 || (x > 0 && x < 5)) {
                EXPECT_EQ(subhost::wordAt(picture, x, y), before[y * 6 + x]) << x << "," << y;
            }
}

TEST_F(Convolution, PicturesOfManyBandsGiveTheWholePassesPixels) {
    // Every word as the two whole passes through the host's new intermediate
    // picture give it, into another picture and into the source itself: wide and
    // tall enough for several bands of rows, taps that reach both clamps, a count
    // with side columns wider than the rows pass's, and a picture of fewer rows
    // than the columns pass needs.
    struct Case {
        int width, height;
        std::vector<double> taps;
        int channels;
    };
    const Case cases[] = {
        {1100, 400, {0.0545, 0.2442, 0.4026, 0.2442, 0.0545}, kConvolveRed | kConvolveGreen},
        {300, 60, {-1.5, 3.1, -0.4}, kConvolveRed | kConvolveGreen | kConvolveBlue},
        {41, 50, std::vector<double>(20, 0.051), kConvolveBlue},
        {270, 18, std::vector<double>(7, 0.15), kConvolveGreen | kConvolveBlue},
    };
    for (const Case& c : cases)
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.taps.size() << " taps"
                                            << (inPlace ? ", in place" : ", into another picture"));
            const int W = c.width, H = c.height, count = static_cast<int>(c.taps.size());
            Ref source = randomPicture(W, H, 21), other(subhost::makePicture(W, H));
            const Ref& target = inPlace ? source : other;
            PlainPixels in(W, H), between(W, H), expected(W, H, 0xEEEEEEEEu);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) in.at(x, y) = subhost::wordAt(source, x, y);
            if (inPlace) {
                expected.words = in.words;
                subhost::setProperty(object, "SourcePicture", source);
                subhost::setProperty(object, "DestinationPicture", source);
            } else {
                assign(source, other, 0xEEEEEEEEu);
            }
            setTaps(c.taps);
            const int intermediate = subhost::callCount("newPicture") + 1;
            ASSERT_TRUE(run(c.channels));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) between.at(x, y) = subhost::initialWord(intermediate, x, y);
            ConvolveRows_ref(in.view(), between.view(), c.taps.data(), count, c.channels);
            ConvolveColumns_ref(between.view(), expected.view(), c.taps.data(), count, c.channels);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    ASSERT_EQ(subhost::wordAt(target, x, y), expected.at(x, y)) << x << "," << y;
        }
    EXPECT_LT(SeparableBandRows(1100, 5), 400 / 2) << "the first picture takes several bands";
}

TEST_F(Convolution, RunsThatCannotStartReturnFalseAndTouchNothing) {
    Ref source = randomPicture(5, 4, 9);
    EXPECT_FALSE(run(7)) << "no source";
    EXPECT_EQ(subhost::callCount("newPicture"), 0) << "and no destination made";

    std::vector<RunFault> faults = OpeningStepFaults();
    faults.push_back(
        {"no intermediate", [] { FailFromNow(subhost::faults().failNewPictureAt, "newPicture", 2); }, true});
    faults.push_back({"intermediate not lockable",
                      [] { FailFromNow(subhost::faults().failMemoryLockAt, "lockPictureDescription", 3); }, true});
    ExpectRunsRefused("PictureConvolutionQVX", source, {7}, faults);

    // An intermediate of 24 bits behind a destination of 32 bits.
    Ref target(subhost::makePicture(5, 4));
    assign(source, target, 0xEEEEEEEEu);
    subhost::faults().newPictureDepth = 24;
    EXPECT_FALSE(run(7)) << "a 24-bit intermediate";
    subhost::faults() = {};
    // Intermediates smaller than the source: both passes would run past their rows.
    for (int* change : {&subhost::faults().newPictureWidthChange, &subhost::faults().newPictureHeightChange}) {
        *change = -1;
        EXPECT_FALSE(run(7)) << "a smaller intermediate";
        subhost::faults() = {};
    }

    // Sizes, depths and tap counts that do not fit: nothing made, nothing written.
    Ref wider = randomPicture(6, 4, 3), shallowSource(subhost::makePicture(5, 4, 24));
    subhost::setProperty(object, "SourcePicture", wider);
    EXPECT_FALSE(run(7)) << "sizes differ";
    subhost::setProperty(object, "SourcePicture", shallowSource);
    EXPECT_FALSE(run(7)) << "a 24-bit source";
    subhost::setProperty(object, "SourcePicture", source);
    for (int count : {0, 1, 21, -3}) {
        subhost::setProperty(object, "ValueCount", count);
        const int made = subhost::callCount("newPicture");
        EXPECT_FALSE(run(7)) << "ValueCount " << count;
        EXPECT_EQ(subhost::callCount("newPicture"), made);
    }
    EXPECT_EQ(subhost::words(target), std::vector<uint32_t>(20, 0xEEEEEEEEu));
}

TEST_F(Convolution, FirstRunCreatesTheDestinationAndCloseReleasesEachPictureOnce) {
    Ref source = randomPicture(4, 4, 10);
    subhost::setProperty(object, "SourcePicture", source);
    ASSERT_TRUE(run(7));
    HostPicture created = destination().get();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(subhost::pictureInfo(created).depth, 32);
    ASSERT_TRUE(run(7));
    EXPECT_EQ(destination().get(), created) << "kept for the next run";
    EXPECT_EQ(subhost::references(created), 1) << "the object holds the only reference to what it made";
    EXPECT_EQ(subhost::references(source), 2);

    subhost::callMethod(plugin(), object, "Close");
    EXPECT_FALSE(subhost::alive(created));
    EXPECT_EQ(subhost::references(source), 1);
    subhost::callMethod(plugin(), object, "Close");
    EXPECT_EQ(subhost::references(source), 1);
    EXPECT_FALSE(run(7)) << "no source after Close";

    subhost::setProperty(object, "SourcePicture", source);
    subhost::setProperty(object, "DestinationPicture", source);
    object = Ref();  // destruction closes
    EXPECT_EQ(subhost::references(source), 1);
}

}  // namespace
