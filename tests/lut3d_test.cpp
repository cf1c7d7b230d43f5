// The three-dimensional lookup table: the tetrahedral mapping kernel on plain
// pixel arrays, and the PictureLut3DQVX class through the host.
#include <cmath>
#include <limits>
#include <vector>

#include "filters/lut3d_kernels.h"
#include "tests/filter_support.h"
#include "tests/support.h"

namespace {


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
    PlainPixels in(1, 1, pixel), out(1, 1, 0x5A5A5A5A);
    MapThroughLut3D(in.view(), out.view(), {0, 0, in.width, in.height}, table.data());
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

TEST(Lut3DKernel, EveryTetrahedronAddsItsFourTermsInOrder) {
    // Cell (0, 0, 0), points with one or three upper indexes at 34, the others at
    // 17. In each tetrahedron the terms, first two, then the third, then the fourth,
    // come to 18.999999999999996; from the last term back, as two pairs, or with
    // the last three first, they come to 19.
    std::vector<double> table(kLut3DElements, 0.0);
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b)
                for (int x = 0; x < 3; ++x) table[Lut3DIndex(r, g, b, x)] = (r + g + b) % 2 ? 34.0 : 17.0;
    struct Case {
        const char* tetrahedron;
        uint32_t r, g, b;
    };
    const Case cases[] = {
        {"fr > fg > fb", 5, 4, 1}, {"fr > fb > fg", 5, 1, 4}, {"fb > fr > fg", 4, 1, 5},
        {"fb > fg > fr", 1, 4, 5}, {"fg > fb > fr", 1, 5, 4}, {"fg > fr > fb", 4, 5, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(MapOne(Rgb(c.r, c.g, c.b), table), Rgb(18, 18, 18)) << c.tetrahedron;
}

TEST(Lut3DKernel, HalfRaisedLatticeReproducesEveryColour) {
    // Interpolating the lattice 17 * i + 0.5 gives each value plus a half, so
    // truncation gives it back exactly, in every tetrahedron.
    PlainPixels in(256, 4), out(256, 4, 0xFFFFFFFF);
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
    MapThroughLut3D(in.view(), out.view(), {0, 0, in.width, in.height}, table.data());
    for (int32_t i = 0; i < 256 * 4; ++i) ASSERT_EQ(out.words[i], in.words[i] & 0xFFFFFF) << "pixel " << i;

    // In place, the same pixels serve as source and destination.
    PlainPixels same = in;
    MapThroughLut3D(same.view(), same.view(), {0, 0, same.width, same.height}, table.data());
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

// ---- The class, through the host ---------------------------------------------------

using subhost::Ref;

class Lut3D : public FilterObjectTest {
protected:
    Lut3D() : FilterObjectTest("PictureLut3DQVX") {}

    double table(int r, int g, int b, int x) {
        return subhost::callMethod(plugin(), object, "Table", {r, g, b, x}).real;
    }
    void setTable(int r, int g, int b, int x, double value) {
        subhost::assignMethod(plugin(), object, "Table", {r, g, b, x}, value);
    }
    bool run() { return subhost::callMethod(plugin(), object, "Run").boolean(); }
    // The table as the instance holds it, after the six leading fields.
    const double* storage() {
        return reinterpret_cast<const double*>(static_cast<uint8_t*>(subhost::instanceData(object)) + 24);
    }
    // The lattice 17 * i + 0.5, which reproduces every colour.
    void fillReproducingTable() {
        for (int r = 0; r < 16; ++r)
            for (int g = 0; g < 16; ++g)
                for (int b = 0; b < 16; ++b)
                    for (int x = 0; x < 3; ++x) setTable(r, g, b, x, 0.5 + 17.0 * (x == 0 ? r : x == 1 ? g : b));
    }
};

TEST_F(Lut3D, TableIndexesOutOfRangeReadZeroAndIgnoreAssignment) {
    ASSERT_TRUE(object);
    setTable(16, 16, 16, 2, 42.5);
    setTable(3, 5, 7, 1, -1.25);
    EXPECT_EQ(table(16, 16, 16, 2), 42.5);
    EXPECT_EQ(table(3, 5, 7, 1), -1.25);
    EXPECT_EQ(storage()[Lut3DIndex(3, 5, 7, 1)], -1.25) << "element order r, g, b, x";
    const int outside[][4] = {{17, 0, 0, 0}, {0, 17, 0, 0}, {0, 0, 17, 0}, {0, 0, 0, 3},
                              {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};
    for (const auto& i : outside) {
        setTable(i[0], i[1], i[2], i[3], 9.0);
        EXPECT_EQ(table(i[0], i[1], i[2], i[3]), 0.0) << i[0] << i[1] << i[2] << i[3];
    }
    int changed = 0;
    for (int e = 0; e < kLut3DElements; ++e) changed += storage()[e] != 0.0;
    EXPECT_EQ(changed, 2) << "only the two assignments in range are stored";
}

TEST_F(Lut3D, FirstRunCreatesTheDestinationAndLaterRunsReuseIt) {
    Ref source = randomPicture(5, 4, 1);
    subhost::setProperty(object, "SourcePicture", source);
    ASSERT_TRUE(run());
    Ref created = destination();
    ASSERT_TRUE(created);
    EXPECT_EQ(subhost::pictureInfo(created).depth, 32);
    EXPECT_EQ(subhost::words(created), std::vector<uint32_t>(20, 0u)) << "a new table maps everything to black";

    fillReproducingTable();
    ASSERT_TRUE(run());
    EXPECT_EQ(destination().get(), created.get());
    std::vector<uint32_t> expected = subhost::words(source);
    for (uint32_t& w : expected) w &= 0xFFFFFF;
    EXPECT_EQ(subhost::words(created), expected);

    // The source itself as destination: each pixel is read before it is written.
    subhost::setProperty(object, "DestinationPicture", source);
    ASSERT_TRUE(run());
    EXPECT_EQ(subhost::words(source), expected);
}

TEST_F(Lut3D, WorkingRegionIsClippedAndTheRestIsLeftAlone) {
    struct Case {
        int minX, maxX, minY, maxY;
        int left, right, top, bottom;  // the pixels expected to be written
    };
    const Case cases[] = {
        {10, 20, 0, 0, 10, 20, 0, 3},     // columns 10 to 19
        {0, 100, 0, 3, 0, 100, 0, 3},     // bounds equal to the size
        {0, 150, 0, 9, 0, 100, 0, 3},     // beyond it
        {10, 10, 1, 1, 10, 100, 1, 3},    // not above the minimum: up to the edge
        {30, 20, 2, 0, 30, 100, 2, 3},
        {100, 0, 0, 0, 0, 0, 0, 0},       // nothing
        {0, 0, 3, 0, 0, 0, 0, 0},
        {-5, 3, -2, 2, 0, 3, 0, 2},       // negative minimums count as 0
    };
    Ref source = randomPicture(100, 3, 7);
    Ref target(subhost::makePicture(100, 3));
    subhost::setProperty(object, "SourcePicture", source);
    subhost::setProperty(object, "DestinationPicture", target);
    fillReproducingTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MinX " << c.minX << " MaxX " << c.maxX << " MinY " << c.minY
                                        << " MaxY " << c.maxY);
        subhost::setWords(target, std::vector<uint32_t>(300, 0xEEEEEEEEu));
        subhost::setProperty(object, "MinX", c.minX);
        subhost::setProperty(object, "MaxX", c.maxX);
        subhost::setProperty(object, "MinY", c.minY);
        subhost::setProperty(object, "MaxY", c.maxY);
        ASSERT_TRUE(run());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const uint32_t expected = inside ? subhost::wordAt(source, x, y) & 0xFFFFFF : 0xEEEEEEEEu;
                ASSERT_EQ(subhost::wordAt(target, x, y), expected) << "at " << x << "," << y;
            }
    }
}

TEST_F(Lut3D, RunsThatCannotStartReturnFalseAndTouchNothing) {
    Ref source = randomPicture(4, 3, 2);
    EXPECT_FALSE(run()) << "no source";
    EXPECT_EQ(subhost::callCount("newPicture"), 0) << "and no destination made";

    ExpectRunsRefused("PictureLut3DQVX", source, {}, OpeningStepFaults());

    // Sizes or depths that do not fit: nothing written.
    subhost::setProperty(object, "SourcePicture", source);
    ASSERT_TRUE(run());
    Ref kept = destination();
    subhost::setWords(kept, std::vector<uint32_t>(12, 0xEEEEEEEEu));
    Ref wider = randomPicture(5, 3, 3), shallowSource(subhost::makePicture(4, 3, 24));
    subhost::setProperty(object, "SourcePicture", wider);
    EXPECT_FALSE(run()) << "sizes differ";
    subhost::setProperty(object, "SourcePicture", shallowSource);
    EXPECT_FALSE(run()) << "a 24-bit source";
    EXPECT_EQ(subhost::words(kept), std::vector<uint32_t>(12, 0xEEEEEEEEu));

    Ref shallowTarget(subhost::makePicture(4, 3, 24));
    subhost::setColor(shallowTarget, 3, 2, 0x123456);
    subhost::setProperty(object, "SourcePicture", source);
    subhost::setProperty(object, "DestinationPicture", shallowTarget);
    EXPECT_FALSE(run()) << "a 24-bit destination";
    EXPECT_EQ(subhost::colorAt(shallowTarget, 3, 2), 0x123456u);
}

TEST_F(Lut3D, CloseReleasesEachPictureOnce) {
    Ref source = randomPicture(3, 3, 4);
    subhost::setProperty(object, "SourcePicture", source);
    ASSERT_TRUE(run());
    HostPicture created = destination().get();
    EXPECT_EQ(subhost::references(source), 2);
    EXPECT_EQ(subhost::references(created), 1) << "the object holds the only reference to what it made";
    subhost::callMethod(plugin(), object, "Close");
    EXPECT_EQ(subhost::references(source), 1);
    EXPECT_FALSE(subhost::alive(created));
    EXPECT_FALSE(destination());
    subhost::callMethod(plugin(), object, "Close");
    EXPECT_EQ(subhost::references(source), 1);
    EXPECT_FALSE(run()) << "no source after Close";

    subhost::setProperty(object, "SourcePicture", source);
    subhost::setProperty(object, "DestinationPicture", source);
    EXPECT_EQ(subhost::references(source), 3);
    object = Ref();  // destruction closes
    EXPECT_EQ(subhost::references(source), 1);
}

}  // namespace
