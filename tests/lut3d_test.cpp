// The three-dimensional lookup table: the tetrahedral mapping kernel on plain
// pixel arrays, and the PictureLut3DQVX class through the host.
#include <cmath>
#include <limits>
#include <vector>

#include "filters/lut3d.h"
#include "tests/support.h"

namespace {

// A small picture in plain memory, rows from the top.
struct Pixels {
    int32_t width, height;
    std::vector<uint32_t> words;
    Pixels(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), words(static_cast<size_t>(w) * h, fill) {}
    PixelView view() { return PixelView{reinterpret_cast<uint8_t*>(words.data()), 4 * width, width, height}; }
};

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// Every lattice point holds offset + 17 * its own index on each axis.
std::vector<double> LatticeTable(double offset) {
    std::vector<double> table(kLut3DElements);
    for (int r = 0; r < kLut3DPoints; ++r)
        for (int g = 0; g < kLut3DPoints; ++g)
            for (int b = 0; b < kLut3DPoints; ++b) {
                table[Lut3DIndex(r, g, b, 0)] = offset + 17.0 * r;
                table[Lut3DIndex(r, g, b, 1)] = offset + 17.0 * g;
                table[Lut3DIndex(r, g, b, 2)] = offset + 17.0 * b;
            }
    return table;
}

uint32_t MapOne(uint32_t pixel, const std::vector<double>& table) {
    Pixels in(1, 1, pixel), out(1, 1, 0x5A5A5A5A);
    MapThroughLut3D(in.view(), out.view(), table.data());
    return out.words[0];
}

TEST(Lut3DKernel, LatticeColoursTakeTheirPointTruncatedAndClamped) {
    // (34, 51, 68) is lattice point (2, 3, 4) exactly.
    struct Case {
        double stored;
        uint32_t expected;
    };
    const Case cases[] = {{254.7, 254}, {300.0, 255}, {-3.0, 0}, {0.999, 0}, {255.0, 255},
                          {std::numeric_limits<double>::infinity(), 255}, {-std::numeric_limits<double>::infinity(), 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<double> table(kLut3DElements, 77.0);
        for (int x = 0; x < 3; ++x) table[Lut3DIndex(2, 3, 4, x)] = c.stored;
        EXPECT_EQ(MapOne(0xAB000000u | Rgb(34, 51, 68), table), Rgb(c.expected, c.expected, c.expected))
            << "spare byte 0, every channel from the point";
    }
}

TEST(Lut3DKernel, NewTableMapsEverythingToBlack) {
    std::vector<double> zeros(kLut3DElements, 0.0);
    for (uint32_t pixel : {0xFFFFFFFFu, 0x00808080u, 0x12345678u}) EXPECT_EQ(MapOne(pixel, zeros), 0u);
}

TEST(Lut3DKernel, TruncationCanLowerAnExactLatticeValue) {
    // 5/17 * 255 + (1 - 5/17) * 255 falls just short of 255 in double precision.
    EXPECT_EQ(MapOne(Rgb(0, 5, 255), LatticeTable(0.0)), Rgb(0, 5, 254));
}

TEST(Lut3DKernel, HalfRaisedLatticeReproducesEveryColour) {
    // Interpolating the lattice 17 * i + 0.5 gives each value plus a half, so
    // truncation gives it back exactly, in every tetrahedron.
    Pixels in(256, 4), out(256, 4, 0xFFFFFFFF);
    uint32_t state = 12345;
    for (int32_t i = 0; i < 256 * 4; ++i) {
        state = state * 1664525u + 1013904223u;
        const uint32_t v = static_cast<uint32_t>(i % 256);
        // Row 0: grey ramp; other rows: each channel of the ramp against random others.
        const uint32_t other = state >> 8;
        in.words[i] = (state & 0xFF000000u) |
                      (i < 256 ? Rgb(v, v, v) : i < 512 ? (v << 16) | (other & 0xFFFF) :
                       i < 768 ? (other & 0xFF00FF) | (v << 8) : (other & 0xFFFF00) | v);
    }
    std::vector<double> table = LatticeTable(0.5);
    // Index 16 is never read: poison it.
    for (int a = 0; a < kLut3DPoints; ++a)
        for (int b = 0; b < kLut3DPoints; ++b)
            for (int x = 0; x < 3; ++x) {
                table[Lut3DIndex(16, a, b, x)] = std::numeric_limits<double>::quiet_NaN();
                table[Lut3DIndex(a, 16, b, x)] = std::numeric_limits<double>::quiet_NaN();
                table[Lut3DIndex(a, b, 16, x)] = std::numeric_limits<double>::quiet_NaN();
            }
    MapThroughLut3D(in.view(), out.view(), table.data());
    for (int32_t i = 0; i < 256 * 4; ++i) ASSERT_EQ(out.words[i], in.words[i] & 0xFFFFFF) << "pixel " << i;

    // In place, the same pixels serve as source and destination.
    Pixels same = in;
    MapThroughLut3D(same.view(), same.view(), table.data());
    EXPECT_EQ(same.words, out.words);
}

TEST(Lut3DKernel, EqualFractionsTakeTheBranchWhereTheStrictTestFails) {
    // An infinity at a lattice point shows whether the chosen tetrahedron holds it:
    // inside with weight 0 the sum is NaN (written as 0); outside it is not read and
    // the other points (all 100.5) give 100. The pixels sit in cell (0, 0, 0).
    struct Case {
        uint32_t r, g, b;
        int pr, pg, pb;  // where the infinity is
        uint32_t expected;
    };
    const Case cases[] = {
        {5, 5, 0, 0, 1, 0, 0},    // fr = fg > fb: the last row, with (r0, g1, b0)
        {5, 5, 0, 1, 0, 0, 100},  //   and not the first row's (r1, g0, b0)
        {5, 0, 0, 1, 0, 1, 0},    // fr > fg = fb: the second row, with (r1, g0, b1)
        {5, 0, 0, 1, 1, 0, 100},  //   and not the first row's (r1, g1, b0)
        {5, 0, 5, 0, 0, 1, 0},    // fr = fb > fg: the third row, with (r0, g0, b1)
        {5, 0, 5, 1, 0, 0, 100},  //   and not the second row's (r1, g0, b0)
        {0, 5, 5, 0, 1, 0, 0},    // fg = fb > fr: the fifth row, with (r0, g1, b0)
        {0, 5, 5, 0, 0, 1, 100},  //   and not the fourth row's (r0, g0, b1)
        {5, 5, 5, 0, 1, 0, 0},    // all equal: the last row
        {5, 5, 5, 0, 0, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b << " infinity at " << c.pr << c.pg << c.pb);
        std::vector<double> table(kLut3DElements, 100.5);
        table[Lut3DIndex(c.pr, c.pg, c.pb, 0)] = std::numeric_limits<double>::infinity();
        EXPECT_EQ(MapOne(Rgb(c.r, c.g, c.b), table) >> 16, c.expected);
    }
}

}  // namespace
