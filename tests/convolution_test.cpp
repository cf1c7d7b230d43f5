// The separable convolution: its two passes on plain pixel arrays, and the
// PictureConvolutionQVX class through the host.
#include <vector>

#include "filters/convolution.h"
#include "tests/support.h"

namespace {

// A small picture in plain memory, rows from the top.
struct Pixels {
    int32_t width, height;
    std::vector<uint32_t> words;
    Pixels(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), words(static_cast<size_t>(w) * h, fill) {}
    PixelView view() { return PixelView{reinterpret_cast<uint8_t*>(words.data()), 4 * width, width, height}; }
    uint32_t& at(int32_t x, int32_t y) { return words[static_cast<size_t>(y) * width + x]; }
};

Pixels Transposed(Pixels& p) {
    Pixels t(p.height, p.width);
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) t.at(y, x) = p.at(x, y);
    return t;
}

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

constexpr uint32_t kAll = kConvolveRed | kConvolveGreen | kConvolveBlue;
constexpr uint32_t kUntouched = 0xC3A5F00Fu;

using Pass = void (*)(const PixelView&, const PixelView&, const double*, int32_t, uint32_t);

// Runs a pass over a line of pixels laid out along its direction: a row for the
// horizontal pass, a column for the vertical one.
std::vector<uint32_t> RunLine(Pass pass, const std::vector<uint32_t>& line, const std::vector<double>& taps,
                              uint32_t channels) {
    const int32_t n = static_cast<int32_t>(line.size());
    const bool rows = pass == ConvolveRows;
    Pixels in(rows ? n : 1, rows ? 1 : n), out(rows ? n : 1, rows ? 1 : n, kUntouched);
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
            if (i < 2 || i > 5)
                EXPECT_EQ(out[i], kUntouched) << i;
            else
                EXPECT_EQ(out[i], (kUntouched & 0xFF000000u) | (line[i] & ~(255u << c.shift) & 0xFFFFFF) |
                                      (expected[i] << c.shift))
                    << i;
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
    Pixels in(7, 9), out(7, 9, kUntouched), outT(9, 7, kUntouched);
    uint32_t state = 99;
    for (uint32_t& w : in.words) w = state = state * 1664525u + 1013904223u;
    Pixels inT = Transposed(in);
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

}  // namespace
