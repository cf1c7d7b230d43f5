// The QuickDraw drawing layer: shapes as pixel sets drawn here as ASCII art,
// region records read and refused, region arithmetic against pixel-by-pixel
// definitions, and the transfer modes on a small canvas with guard words.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sources/quickdraw_canvas.h"

namespace {

using namespace quickdraw;
using Art = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

constexpr Rect kPlane = kWideOpen;

// Membership by looking at every rectangle, apart from the band structure.
bool Contains(const Region& region, int32_t h, int32_t v) {
    for (const Rect& r : region.rects())
        if (h >= r.left && h < r.right && v >= r.top && v < r.bottom) return true;
    return false;
}

// '#' for the region's pixels in the window, '.' for the others, a row a string.
Art Draw(const Region& region, const Rect& window) {
    Art art;
    for (int32_t v = window.top; v < window.bottom; ++v) {
        std::string row;
        for (int32_t h = window.left; h < window.right; ++h) row += Contains(region, h, v) ? '#' : '.';
        art.push_back(row);
    }
    return art;
}

// The banded form's rules: bands ordered and apart, rectangles of a band ordered
// and apart, no two touching bands alike, bounds tight.
::testing::AssertionResult Canonical(const Region& region) {
    const std::vector<Rect>& rects = region.rects();
    auto band = [&](size_t start) {
        std::vector<std::pair<int32_t, int32_t>> xs;
        for (size_t i = start; i < rects.size() && rects[i].top == rects[start].top; ++i)
            xs.push_back({rects[i].left, rects[i].right});
        return xs;
    };
    Rect bounds{};
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        if (r.empty()) return ::testing::AssertionFailure() << "empty rectangle " << i;
        if (i == 0) bounds = r;
        bounds.left = std::min(bounds.left, r.left), bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = r.bottom;
        if (i == 0) continue;
        const Rect& p = rects[i - 1];
        if (p.top == r.top) {
            if (p.bottom != r.bottom || p.right >= r.left) return ::testing::AssertionFailure() << "band at " << i;
        } else if (r.top < p.bottom) {
            return ::testing::AssertionFailure() << "bands overlap at " << i;
        } else if (r.top == p.bottom) {
            size_t previousStart = i - 1;
            while (previousStart > 0 && rects[previousStart - 1].top == p.top) --previousStart;
            if (band(previousStart) == band(i)) return ::testing::AssertionFailure() << "alike bands touch at " << i;
        }
    }
    if (!(region.bounds() == bounds)) return ::testing::AssertionFailure() << "bounds not tight";
    return ::testing::AssertionSuccess();
}

// A region record from its 16-bit words; the size word is filled in when given as -1.
Bytes Record(std::vector<int32_t> words) {
    Bytes bytes;
    for (int32_t w : words) bytes.push_back(uint8_t((w >> 8) & 0xFF)), bytes.push_back(uint8_t(w & 0xFF));
    if (words[0] == -1) bytes[0] = uint8_t(bytes.size() >> 8), bytes[1] = uint8_t(bytes.size() & 0xFF);
    return bytes;
}

constexpr int32_t E = 0x7FFF;  // the end mark

// An L: rows 0-3 across [0, 6), rows 4-7 across [0, 3).
const std::vector<int32_t> kLWords = {-1, 0, 0, 8, 6, 0, 0, 6, E, 4, 3, 6, E, 8, 0, 3, E, E};

Region FromWords(const std::vector<int32_t>& words, const Rect& within = kPlane) {
    Bytes bytes = Record(words);
    Region region;
    EXPECT_TRUE(Region::FromData(bytes.data(), bytes.size(), within, region));
    return region;
}

const Art kL = {"######", "######", "######", "######", "###...", "###...", "###...", "###..."};

// A random region: the union of a few rectangles in a 24 x 24 square.
Region RandomRegion(std::mt19937& random) {
    Region region;
    int count = 1 + random() % 5;
    for (int i = 0; i < count; ++i) {
        int32_t top = random() % 24, left = random() % 24;
        region = region.unite(Region::FromRect(Rect{top, left, top + 1 + int32_t(random() % 12), left + 1 + int32_t(random() % 12)}));
    }
    return region;
}

// ---- Region records ---------------------------------------------------------

TEST(QuickDrawRegion, RecordReadsItsInversionRows) {
    Region l = FromWords(kLWords);
    EXPECT_EQ(Draw(l, Rect{-1, -1, 9, 7}),
              (Art{"........", ".######.", ".######.", ".######.", ".######.", ".###....", ".###....", ".###....",
                   ".###....", "........"}));
    EXPECT_TRUE(Canonical(l));
    EXPECT_EQ(l.bounds(), (Rect{0, 0, 8, 6}));
    // Negative coordinates, and a row that both opens and closes points.
    Region steps = FromWords({-1, -3, -4, 0, 0, -3, -4, -2, E, -2, -4, -3, -2, 0, E, 0, -3, 0, E, E});
    EXPECT_EQ(Draw(steps, Rect{-3, -4, 0, 0}), (Art{"##..", ".###", ".###"}));
    EXPECT_TRUE(Canonical(steps));
}

TEST(QuickDrawRegion, RecordIsReadOnlyAsFarAsItsSizeAndOnlyWithinTheGivenRectangle) {
    Bytes bytes = Record(kLWords);
    bytes.insert(bytes.end(), {0x12, 0x34, 0x56});  // what follows in the picture
    Region region;
    ASSERT_TRUE(Region::FromData(bytes.data(), bytes.size(), kPlane, region));
    EXPECT_EQ(Draw(region, Rect{0, 0, 8, 6}), kL);
    ASSERT_TRUE(Region::FromData(bytes.data(), bytes.size(), Rect{2, 1, 6, 5}, region));
    EXPECT_EQ(Draw(region, Rect{0, 0, 8, 6}),
              (Art{"......", "......", ".####.", ".####.", ".##...", ".##...", "......", "......"}));
    EXPECT_TRUE(Canonical(region));
}

TEST(QuickDrawRegion, RectangleRecordIsTheRectangle) {
    const Rect rects[] = {{0, 0, 1, 1}, {-5, -7, 3, 2}, {-32768, -32768, 32767, 32767}, {10, 20, 11, 300}};
    for (const Rect& r : rects) {
        Region region;
        Bytes bytes = Record({10, r.top, r.left, r.bottom, r.right});
        ASSERT_TRUE(Region::FromData(bytes.data(), bytes.size(), kPlane, region));
        EXPECT_EQ(region, Region::FromRect(r));
        EXPECT_EQ(region, RectRegion(r, kPlane));
        EXPECT_EQ(region.toData(), bytes);
    }
    // QuickDraw's empty region, and a rectangle with nothing inside.
    for (const Bytes& bytes : {Record({10, 0, 0, 0, 0}), Record({10, 5, 5, 2, 9})}) {
        Region region = Region::FromRect(Rect{0, 0, 1, 1});
        ASSERT_TRUE(Region::FromData(bytes.data(), bytes.size(), kPlane, region));
        EXPECT_TRUE(region.empty());
    }
    EXPECT_EQ(Region().toData(), Record({10, 0, 0, 0, 0}));
}

TEST(QuickDrawRegion, MalformedRecordsAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        size_t available;  // 0: the record's own length
    };
    const std::vector<Case> cases = {
        {"shorter than a size and bounds", Bytes{0, 10, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"size below 10", Record({8, 0, 0, 4, 4}), 0},
        {"size past the bytes given", Record({12, 0, 0, 4, 4, E}), 11},
        {"size past the bytes given (rectangle)", Record({10, 0, 0, 4, 4}), 9},
        {"row runs out", Record({-1, 0, 0, 4, 4, 0, 0, 4}), 0},
        {"region runs out after its rows", Record({-1, 0, 0, 4, 4, 0, 0, 4, E, 4, 0, 4, E}), 0},
        {"odd size cutting a word in two", Record({13, 0, 0, 4, 4, 0, 0}), 13},
        {"odd size", Record({37, 0, 0, 8, 6, 0, 0, 6, E, 4, 3, 6, E, 8, 0, 3, E, E, 0}), 37},
        {"rows out of order", Record({-1, 0, 0, 8, 6, 4, 0, 6, E, 2, 0, 6, E, E}), 0},
        {"a row twice", Record({-1, 0, 0, 8, 6, 0, 0, 6, E, 0, 0, 6, E, E}), 0},
        {"points out of order", Record({-1, 0, 0, 4, 6, 0, 6, 0, E, 4, 0, 6, E, E}), 0},
        {"a point twice", Record({-1, 0, 0, 4, 6, 0, 0, 0, 3, 6, E, 4, 3, 6, E, E}), 0},
        {"odd count of points", Record({-1, 0, 0, 4, 6, 0, 0, 3, 6, E, 4, 0, 3, 6, E, E}), 0},
        {"row without points", Record({-1, 0, 0, 4, 6, 0, 0, 6, E, 2, E, 4, 0, 6, E, E}), 0},
        {"row above the bounds", Record({-1, 0, 0, 4, 6, -1, 0, 6, E, 4, 0, 6, E, E}), 0},
        {"row below the bounds", Record({-1, 0, 0, 4, 6, 0, 0, 6, E, 5, 0, 6, E, E}), 0},
        {"point left of the bounds", Record({-1, 0, 0, 4, 6, 0, -1, 6, E, 4, -1, 6, E, E}), 0},
        {"point right of the bounds", Record({-1, 0, 0, 4, 6, 0, 0, 7, E, 4, 0, 7, E, E}), 0},
        {"left open after its last row", Record({-1, 0, 0, 4, 6, 0, 0, 6, E, E}), 0},
        {"words after the end mark", Record({-1, 0, 0, 4, 6, 0, 0, 6, E, 4, 0, 6, E, E, 0}), 0},
        {"empty bounds with rows", Record({-1, 0, 0, 0, 0, 0, 0, 0, E, E}), 0},
    };
    for (const Case& c : cases) {
        Region region = Region::FromRect(Rect{0, 0, 2, 2});
        size_t available = c.available ? c.available : c.bytes.size();
        // The bytes are copied to a block of exactly the size given, so that a read
        // past it is caught by the sanitizers.
        std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.begin() + std::min(available, c.bytes.size()));
        EXPECT_FALSE(Region::FromData(exact.data(), exact.size(), kPlane, region)) << c.what;
        EXPECT_TRUE(region.empty()) << c.what;
    }
    Region region;
    EXPECT_FALSE(Region::FromData(nullptr, 100, kPlane, region));
}

TEST(QuickDrawRegion, RecordsMadeByToDataReadBackTheSame) {
    // The L's own bytes, exactly.
    Bytes l = Record(kLWords);
    EXPECT_EQ(FromWords(kLWords).toData(), l);
    // Shapes with holes, gaps between bands and negative coordinates.
    Rect within{-40, -40, 40, 40};
    const Region shapes[] = {
        OvalRegion(Rect{-20, -30, 17, 9}, within),
        FrameOvalRegion(Rect{-20, -30, 17, 9}, Point{3, 2}, within),
        PolygonRegion({{0, 0}, {-30, 10}, {25, 20}, {-10, -35}, {30, -30}}, within),
        RectRegion(Rect{0, 0, 5, 5}, within).unite(RectRegion(Rect{9, 2, 12, 30}, within)),
        ArcRegion(Rect{-30, -30, 30, 30}, 20, 250, within),
    };
    for (const Region& shape : shapes) {
        Bytes bytes = shape.toData();
        ASSERT_GT(bytes.size(), 10u);
        Region back;
        ASSERT_TRUE(Region::FromData(bytes.data(), bytes.size(), kPlane, back));
        EXPECT_EQ(back, shape);
    }
    std::mt19937 random(20270106);
    for (int i = 0; i < 100; ++i) {
        Region region = RandomRegion(random).offset(-12, -7);
        Bytes bytes = region.toData();
        Region back;
        ASSERT_TRUE(Region::FromData(bytes.data(), bytes.size(), kPlane, back)) << i;
        EXPECT_EQ(back, region) << i;
    }
    // Coordinates QuickDraw's record cannot hold.
    EXPECT_TRUE(RectRegion(Rect{0, 0, 5, 5}, kPlane).unite(RectRegion(Rect{6, 0, 9, 32767}, kPlane)).toData().empty());
    EXPECT_TRUE(Region::FromRect(Rect{0, 0, 5, 40000}).toData().empty());
}

TEST(QuickDrawRegion, MutatedRecordsAreRefusedOrReadAsWellFormedRegions) {
    // Records of a few shapes with bytes changed, cut short or lengthened; each is
    // read from a block of exactly its length. What is accepted must be a region in
    // the banded form inside the record's bounds, and write back to a record that
    // reads as the same region.
    const Rect within{-40, -40, 40, 40};
    const Bytes seeds[] = {
        Record(kLWords),
        OvalRegion(Rect{-9, -5, 7, 12}, within).toData(),
        PolygonRegion({{0, 0}, {-20, 10}, {15, 20}, {-10, -25}}, within).toData(),
    };
    std::mt19937 random(20270107);
    int accepted = 0;
    for (int i = 0; i < 6000; ++i) {
        Bytes bytes = seeds[i % 3];
        int changes = 1 + int(random() % 3);
        for (int c = 0; c < changes; ++c) {
            size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = uint8_t(random()); break;
            case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
            case 2: bytes.resize(at); break;
            case 3: bytes.insert(bytes.begin() + at, uint8_t(random())); break;
            }
            if (bytes.empty()) break;
        }
        Region region;
        if (!Region::FromData(bytes.data(), bytes.size(), kPlane, region)) {
            ASSERT_TRUE(region.empty()) << i;
            continue;
        }
        ++accepted;
        ASSERT_TRUE(Canonical(region)) << i;
        Rect box{int16_t(bytes[2] << 8 | bytes[3]), int16_t(bytes[4] << 8 | bytes[5]),
                 int16_t(bytes[6] << 8 | bytes[7]), int16_t(bytes[8] << 8 | bytes[9])};
        ASSERT_TRUE(region.subtract(Region::FromRect(box)).empty()) << i;
        Bytes again = region.toData();
        Region back;
        ASSERT_TRUE(Region::FromData(again.data(), again.size(), kPlane, back)) << i;
        ASSERT_EQ(back, region) << i;
    }
    // Some changes leave a well-formed record (a point moved within its row, say).
    EXPECT_GT(accepted, 0);
}

TEST(QuickDrawRegion, HostileRecordCostsWhatLiesWithinItsRectangle) {
    // Bounds of the whole plane, 4000 rows of changing points: read within a
    // 4 x 4 window the result holds at most a band a row.
    std::vector<int32_t> words = {-1, -32768, -32768, 32766, 32766};
    words.insert(words.end(), {-32768, -32768, 32766, E});
    for (int32_t v = -30000; v < -30000 + 4000; ++v) words.insert(words.end(), {v, 100, 101, E});
    words.insert(words.end(), {32766, -32768, 32766, E, E});
    Bytes bytes = Record(words);
    Region region;
    ASSERT_TRUE(Region::FromData(bytes.data(), bytes.size(), Rect{0, 0, 4, 4}, region));
    EXPECT_EQ(region, Region::FromRect(Rect{0, 0, 4, 4}));
    ASSERT_TRUE(Region::FromData(bytes.data(), bytes.size(), kPlane, region));
    EXPECT_EQ(region.rects().size(), 1u + 2000 * 2 + 2000);  // the toggled rows alternate
    EXPECT_TRUE(Canonical(region));
}

// ---- Region arithmetic --------------------------------------------------------

TEST(QuickDrawRegion, ArithmeticMatchesThePixelsOneByOne) {
    std::mt19937 random(20270101);
    const Rect window{-2, -2, 40, 40};
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        Region a = RandomRegion(random), b = RandomRegion(random);
        Region both = a.intersect(b), either = a.unite(b), only = a.subtract(b);
        for (const Region* r : {&a, &b, &both, &either, &only}) ASSERT_TRUE(Canonical(*r));
        for (int32_t v = window.top; v < window.bottom; ++v)
            for (int32_t h = window.left; h < window.right; ++h) {
                bool inA = Contains(a, h, v), inB = Contains(b, h, v);
                ASSERT_EQ(Contains(both, h, v), inA && inB) << h << "," << v;
                ASSERT_EQ(Contains(either, h, v), inA || inB) << h << "," << v;
                ASSERT_EQ(Contains(only, h, v), inA && !inB) << h << "," << v;
            }
        EXPECT_EQ(a.intersect(a), a);
        EXPECT_EQ(a.unite(a), a);
        EXPECT_TRUE(a.subtract(a).empty());
        EXPECT_EQ(both, b.intersect(a));
        EXPECT_EQ(only.unite(both), a);
        EXPECT_EQ(a.offset(7, -3).offset(-7, 3), a);
    }
}

TEST(QuickDrawRegion, InsetKeepsThePixelsWhoseWholeNeighbourhoodIsInside) {
    std::mt19937 random(20270102);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        Region a = RandomRegion(random);
        int32_t dh = random() % 5, dv = random() % 7;
        Region inset = a.inset(dh, dv);
        ASSERT_TRUE(Canonical(inset));
        for (int32_t v = -2; v < 40; ++v)
            for (int32_t h = -2; h < 40; ++h) {
                bool whole = true;
                for (int32_t y = v - dv; y <= v + dv && whole; ++y)
                    for (int32_t x = h - dh; x <= h + dh && whole; ++x) whole = Contains(a, x, y);
                ASSERT_EQ(Contains(inset, h, v), whole) << h << "," << v << " inset " << dh << "," << dv;
            }
    }
    EXPECT_EQ(Region::FromRect(Rect{0, 0, 10, 20}).inset(3, 2), Region::FromRect(Rect{2, 3, 8, 17}));
    EXPECT_TRUE(Region::FromRect(Rect{0, 0, 10, 20}).inset(10, 0).empty());
}

// ---- Shapes ---------------------------------------------------------------

TEST(QuickDrawShapes, RectangleCoversItsPixelsExactly) {
    EXPECT_EQ(Draw(RectRegion(Rect{1, 2, 4, 6}, kPlane), Rect{0, 0, 5, 7}),
              (Art{".......", "..####.", "..####.", "..####.", "......."}));
    EXPECT_TRUE(RectRegion(Rect{3, 3, 3, 9}, kPlane).empty());
    EXPECT_TRUE(RectRegion(Rect{5, 5, 2, 9}, kPlane).empty());
    // Clamped to the 16-bit plane, then to `within`.
    EXPECT_EQ(RectRegion(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, kPlane), Region::FromRect(kWideOpen));
    EXPECT_EQ(RectRegion(Rect{-50, -50, 50, 50}, Rect{0, 0, 2, 3}), Region::FromRect(Rect{0, 0, 2, 3}));
}

TEST(QuickDrawShapes, OvalTakesThePixelsWhoseCentresLieInTheEllipse) {
    EXPECT_EQ(Draw(OvalRegion(Rect{0, 0, 8, 8}, kPlane), Rect{0, 0, 8, 8}),
              (Art{"..####..", ".######.", "########", "########", "########", "########", ".######.",
                   "..####.."}));
    EXPECT_EQ(Draw(OvalRegion(Rect{1, 1, 6, 11}, kPlane), Rect{0, 0, 7, 12}),
              (Art{"............", "...######...", ".##########.", ".##########.", ".##########.",
                   "...######...", "............"}));
    EXPECT_EQ(Draw(OvalRegion(Rect{0, 0, 4, 4}, kPlane), Rect{0, 0, 4, 4}), (Art{".##.", "####", "####", ".##."}));
    EXPECT_EQ(Draw(OvalRegion(Rect{0, 0, 1, 5}, kPlane), Rect{0, 0, 1, 5}), (Art{"#####"}));
    EXPECT_TRUE(OvalRegion(Rect{0, 0, 0, 5}, kPlane).empty());
}

TEST(QuickDrawShapes, OvalOfTheWholePlaneIsExactAndOnlyMadeWithinItsRectangle) {
    // The largest oval the plane holds, without overflow: its widest row and its
    // corners, made only within small windows.
    Region middle = OvalRegion(kWideOpen, Rect{-1, -32768, 1, 32767});
    EXPECT_EQ(middle, Region::FromRect(Rect{-1, -32768, 1, 32767}));
    Region corner = OvalRegion(kWideOpen, Rect{-32768, -32768, -32760, -32760});
    EXPECT_TRUE(corner.empty());
    Region top = OvalRegion(kWideOpen, Rect{-32768, -100, -32767, 100});
    EXPECT_FALSE(top.empty());
    EXPECT_LE(top.rects().size(), 1u);
}

TEST(QuickDrawShapes, RoundRectangleCutsItsCornersWithTheOvalsQuarters) {
    EXPECT_EQ(Draw(RoundRectRegion(Rect{0, 0, 6, 10}, Point{4, 6}, kPlane), Rect{0, 0, 6, 10}),
              (Art{".########.", "##########", "##########", "##########", "##########", ".########."}));
    // The corner oval as large as the rectangle: the oval itself.
    EXPECT_EQ(RoundRectRegion(Rect{0, 0, 8, 8}, Point{8, 8}, kPlane), OvalRegion(Rect{0, 0, 8, 8}, kPlane));
    EXPECT_EQ(RoundRectRegion(Rect{0, 0, 8, 8}, Point{30, 40}, kPlane), OvalRegion(Rect{0, 0, 8, 8}, kPlane));
    // An 8 x 8 oval's quarters at the corners of a longer rectangle.
    EXPECT_EQ(Draw(RoundRectRegion(Rect{0, 0, 8, 12}, Point{8, 8}, kPlane), Rect{0, 0, 8, 12}),
              (Art{"..########..", ".##########.", "############", "############", "############",
                   "############", ".##########.", "..########.."}));
    // A narrow corner oval whose top row holds no pixel centre: the straight edge
    // between the corners is still there.
    EXPECT_EQ(Draw(RoundRectRegion(Rect{0, 0, 10, 6}, Point{10, 2}, kPlane), Rect{0, 0, 10, 6}),
              (Art{".####.", "######", "######", "######", "######", "######", "######", "######", "######",
                   ".####."}));
    EXPECT_EQ(RoundRectRegion(Rect{2, 3, 9, 11}, Point{0, 5}, kPlane), Region::FromRect(Rect{2, 3, 9, 11}));
}

TEST(QuickDrawShapes, ArcTakesTheOvalsWedgeWithAnglesOnTheRectangle) {
    const Rect square{0, 0, 8, 8};
    struct Case {
        Rect r;
        int32_t start, arc;
        Art expected;
    };
    const Case cases[] = {
        // 12 o'clock to 3 o'clock.
        {square, 0, 90, {"....##..", "....###.", "....####", "....####", "........", "........", "........", "........"}},
        // From the top-right corner's direction to the bottom-right's: pixels on the
        // starting ray are in, those on the ending ray out.
        {square, 45, 90, {"........", "......#.", ".....###", "....####", ".....###", "......##", "........", "........"}},
        // Negative: counter-clockwise from 3 o'clock, through 12, to 10:30.
        {square, 90, -135, {"..####..", ".######.", "..######", "...#####", "........", "........", "........", "........"}},
        // Through 12 o'clock.
        {square, 300, 120, {"..####..", ".######.", ".######.", "...##...", "........", "........", "........", "........"}},
        // On a wide rectangle 45 points at the corner, not at 45 degrees.
        {Rect{0, 0, 6, 12}, 0, 45, {"......###...", "......###...", "......#.....", "............", "............", "............"}},
        // Odd sizes: the centre pixel is in, and rays run through pixel centres.
        {Rect{0, 0, 7, 7}, 0, 90, {"...##..", "...###.", "...####", "...#...", ".......", ".......", "......."}},
    };
    for (const Case& c : cases) {
        Region arc = ArcRegion(c.r, c.start, c.arc, kPlane);
        EXPECT_EQ(Draw(arc, c.r), c.expected) << c.start << " " << c.arc;
        EXPECT_TRUE(Canonical(arc));
    }
    EXPECT_TRUE(ArcRegion(square, 30, 0, kPlane).empty());
    EXPECT_EQ(ArcRegion(square, 30, 360, kPlane), OvalRegion(square, kPlane));
    EXPECT_EQ(ArcRegion(square, 30, -400, kPlane), OvalRegion(square, kPlane));
    EXPECT_EQ(ArcRegion(square, 90 + 720, -135, kPlane), ArcRegion(square, -45, 135, kPlane));
}

TEST(QuickDrawShapes, WedgesOfAPieShareNoPixelAndLeaveNoneOut) {
    std::mt19937 random(20270103);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        Rect r{int32_t(random() % 10), int32_t(random() % 10), 0, 0};
        r.bottom = r.top + 1 + int32_t(random() % 30), r.right = r.left + 1 + int32_t(random() % 30);
        int32_t start = int32_t(random() % 720) - 360, first = 1 + int32_t(random() % 358);
        int32_t second = 1 + int32_t(random() % (359 - first));
        // Every third case on multiples of 45, whose rays run through pixel centres.
        if (i % 3 == 0) start = 45 * (start / 45), first = 45 * (1 + first % 6), second = 45;
        Region a = ArcRegion(r, start, first, kPlane), b = ArcRegion(r, start + first, second, kPlane);
        Region c = ArcRegion(r, start + first + second, 360 - first - second, kPlane);
        // The pixel at the centre of an oval of odd sizes belongs to every wedge.
        Region centre;
        if ((r.bottom - r.top) % 2 && (r.right - r.left) % 2) {
            int32_t v = (r.top + r.bottom - 1) / 2, h = (r.left + r.right - 1) / 2;
            centre = Region::FromRect(Rect{v, h, v + 1, h + 1});
        }
        EXPECT_TRUE(a.intersect(b).subtract(centre).empty());
        EXPECT_TRUE(b.intersect(c).subtract(centre).empty());
        EXPECT_TRUE(a.intersect(c).subtract(centre).empty());
        EXPECT_EQ(a.unite(b).unite(c), OvalRegion(r, kPlane));
    }
}

TEST(QuickDrawShapes, PolygonFillsByTheEvenOddRule) {
    // A triangle: a centre on its slanted right edge is out.
    EXPECT_EQ(Draw(PolygonRegion({{0, 0}, {0, 8}, {8, 0}}, kPlane), Rect{0, 0, 8, 8}),
              (Art{"#######.", "######..", "#####...", "####....", "###.....", "##......", "#.......", "........"}));
    // Two squares traced as one path: where they overlap is outside.
    std::vector<Point> squares = {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}, {2, 2}, {2, 6}, {6, 6}, {6, 2}, {2, 2}};
    EXPECT_EQ(Draw(PolygonRegion(squares, kPlane), Rect{0, 0, 6, 6}),
              (Art{"####..", "####..", "##..##", "##..##", "..####", "..####"}));
    // A diamond, closed from its last point to its first: centres on its left
    // edges are in, those on its right edges out.
    EXPECT_EQ(Draw(PolygonRegion({{0, 3}, {3, 6}, {6, 3}, {3, 0}}, kPlane), Rect{0, 0, 6, 6}),
              (Art{"..#...", ".###..", "#####.", "#####.", ".###..", "..#..."}));
    // Rectangles traced either way round are the rectangle.
    EXPECT_EQ(PolygonRegion({{1, 2}, {1, 7}, {5, 7}, {5, 2}}, kPlane), Region::FromRect(Rect{1, 2, 5, 7}));
    EXPECT_EQ(PolygonRegion({{1, 2}, {5, 2}, {5, 7}, {1, 7}, {1, 2}}, kPlane), Region::FromRect(Rect{1, 2, 5, 7}));
    EXPECT_TRUE(PolygonRegion({}, kPlane).empty());
    EXPECT_TRUE(PolygonRegion({{3, 3}, {3, 9}}, kPlane).empty());
    EXPECT_EQ(PolygonRegion({{-100, -100}, {-100, 100}, {100, 100}, {100, -100}}, Rect{0, 0, 2, 2}),
              Region::FromRect(Rect{0, 0, 2, 2}));
}

TEST(QuickDrawShapes, LineHangsThePenBelowAndRightOfEachPoint) {
    struct Case {
        Point from, to, pen;
        Art expected;
    };
    const Case cases[] = {
        {{0, 0}, {2, 5}, {1, 1}, {"##.....", "..##...", "....##.", "......."}},
        // A half rounds down the line: the step at h = 2 goes to row 1.
        {{0, 0}, {1, 4}, {1, 1}, {"##.....", "..###..", ".......", "......."}},
        {{0, 0}, {3, 3}, {1, 1}, {"#......", ".#.....", "..#....", "...#..."}},
        {{1, 1}, {3, 1}, {2, 2}, {".......", ".##....", ".##....", ".##....", ".##...."}},
        {{0, 0}, {0, 3}, {2, 3}, {"######.", "######.", "......."}},
        {{3, 3}, {3, 3}, {1, 1}, {".......", ".......", ".......", "...#..."}},
        {{0, 0}, {2, 2}, {2, 3}, {"###....", "####...", ".####..", "..###.."}},
    };
    const Rect window{0, 0, 0, 7};
    for (const Case& c : cases) {
        Rect w = window;
        w.bottom = int32_t(c.expected.size());
        Region line = LineRegion(c.from, c.to, c.pen, kPlane);
        EXPECT_EQ(Draw(line, w), c.expected) << c.to.h << "," << c.to.v;
        EXPECT_EQ(LineRegion(c.to, c.from, c.pen, kPlane), line) << "the other way";
        EXPECT_TRUE(Canonical(line));
    }
    EXPECT_TRUE(LineRegion(Point{0, 0}, Point{5, 5}, Point{0, 3}, kPlane).empty());
    EXPECT_TRUE(LineRegion(Point{0, 0}, Point{5, 5}, Point{-2, 3}, kPlane).empty());
}

TEST(QuickDrawShapes, LineIsTheSameEitherWayAndOnlyMadeWithinItsRectangle) {
    std::mt19937 random(20270104);
    const Rect window{-5, -5, 25, 25};
    for (int i = 0; i < 300; ++i) {
        Point a{int32_t(random() % 30) - 5, int32_t(random() % 30) - 5};
        Point b{int32_t(random() % 30) - 5, int32_t(random() % 30) - 5};
        Point pen{int32_t(random() % 4), int32_t(random() % 4)};
        Region full = LineRegion(a, b, pen, kPlane);
        ASSERT_EQ(LineRegion(b, a, pen, kPlane), full) << i;
        ASSERT_EQ(LineRegion(a, b, pen, window), full.intersect(Region::FromRect(window))) << i;
    }
    // A line across the whole plane, drawn within a small window.
    Region across = LineRegion(Point{-32768, -32768}, Point{32767, 32767}, Point{1, 1}, Rect{0, 0, 4, 4});
    EXPECT_EQ(Draw(across, Rect{0, 0, 4, 4}), (Art{"#...", ".#..", "..#.", "...#"}));
}

TEST(QuickDrawShapes, FramesDrawThePenInsideTheOutline) {
    EXPECT_EQ(Draw(FrameRectRegion(Rect{0, 0, 4, 6}, Point{1, 2}, kPlane), Rect{0, 0, 4, 6}),
              (Art{"######", "##..##", "##..##", "######"}));
    EXPECT_EQ(FrameRectRegion(Rect{0, 0, 4, 6}, Point{2, 3}, kPlane), Region::FromRect(Rect{0, 0, 4, 6}));
    EXPECT_EQ(Draw(FrameOvalRegion(Rect{0, 0, 8, 8}, Point{1, 1}, kPlane), Rect{0, 0, 8, 8}),
              (Art{"..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#", ".#....#.", "..####.."}));
    EXPECT_EQ(Draw(FrameOvalRegion(Rect{0, 0, 8, 10}, Point{1, 2}, kPlane), Rect{0, 0, 8, 10}),
              (Art{"...####...", ".##....##.", "##......##", "##......##", "##......##", "##......##",
                   ".##....##.", "...####..."}));
    // The arc's curved part only, no radii.
    EXPECT_EQ(Draw(FrameArcRegion(Rect{0, 0, 8, 8}, 0, 90, Point{1, 1}, kPlane), Rect{0, 0, 8, 8}),
              (Art{"....##..", "......#.", ".......#", ".......#", "........", "........", "........", "........"}));
    // The L's outline inside it: what frameRgn draws with a 1 x 1 pen.
    EXPECT_EQ(Draw(FrameRegion(FromWords(kLWords), Point{1, 1}), Rect{0, 0, 8, 6}),
              (Art{"######", "#....#", "#....#", "#.####", "#.#...", "#.#...", "#.#...", "###..."}));
    // Region and rectangle agree, and square corners are a rectangle's.
    std::mt19937 random(20270105);
    for (int i = 0; i < 50; ++i) {
        Rect r{int32_t(random() % 9), int32_t(random() % 9), 0, 0};
        r.bottom = r.top + 1 + int32_t(random() % 20), r.right = r.left + 1 + int32_t(random() % 20);
        Point pen{int32_t(random() % 6), int32_t(random() % 6)};
        Region frame = FrameRectRegion(r, pen, kPlane);
        EXPECT_EQ(FrameRegion(Region::FromRect(r), pen), frame) << i;
        EXPECT_EQ(FrameRoundRectRegion(r, Point{0, 0}, pen, kPlane), frame) << i;
        EXPECT_TRUE(FrameOvalRegion(r, pen, kPlane).subtract(OvalRegion(r, kPlane)).empty()) << i;
    }
    EXPECT_TRUE(FrameOvalRegion(Rect{0, 0, 8, 8}, Point{0, 1}, kPlane).empty());
    EXPECT_TRUE(FrameRegion(FromWords(kLWords), Point{1, 0}).empty());
}

TEST(QuickDrawShapes, PolygonFrameIsItsLinesFromPointToPoint) {
    // Not closed: the last point is not joined to the first.
    EXPECT_EQ(Draw(FramePolygonRegion({{0, 0}, {0, 4}, {3, 4}}, Point{1, 1}, kPlane), Rect{0, 0, 4, 6}),
              (Art{"#####.", "....#.", "....#.", "....#."}));
    EXPECT_EQ(Draw(FramePolygonRegion({{0, 0}, {0, 4}, {3, 4}, {0, 0}}, Point{1, 1}, kPlane), Rect{0, 0, 4, 6}),
              (Art{"#####.", ".#..#.", "..###.", "....#."}));
    EXPECT_TRUE(FramePolygonRegion({{0, 0}}, Point{1, 1}, kPlane).empty());
}

// ---- Drawing ----------------------------------------------------------------

constexpr uint32_t kGuard = 0xDEADBEEF;

// A canvas of the frame's size inside a block with guard words around it and
// spare words at each row's end.
struct TestCanvas {
    static constexpr size_t kSpare = 3;
    std::vector<uint32_t> block;
    Canvas canvas;
    TestCanvas(const Rect& frame, uint32_t fill) {
        size_t width = size_t(frame.right - frame.left), height = size_t(frame.bottom - frame.top);
        canvas.frame = frame;
        canvas.rowWords = width + kSpare;
        block.assign(canvas.rowWords * height + 2 * kSpare, kGuard);
        canvas.pixels = block.data() + kSpare;
        for (size_t y = 0; y < height; ++y)
            for (size_t x = 0; x < width; ++x) canvas.pixels[y * canvas.rowWords + x] = fill;
    }
    // One letter a pixel, from the colours given; '?' for any other.
    Art letters(const std::vector<std::pair<uint32_t, char>>& names) const {
        Art art;
        for (int32_t y = 0; y < canvas.frame.bottom - canvas.frame.top; ++y) {
            std::string row;
            for (int32_t x = 0; x < canvas.frame.right - canvas.frame.left; ++x) {
                char c = '?';
                for (const auto& n : names)
                    if (canvas.pixels[size_t(y) * canvas.rowWords + x] == n.first) c = n.second;
                row += c;
            }
            art.push_back(row);
        }
        return art;
    }
    bool guardsIntact() const {
        size_t width = size_t(canvas.frame.right - canvas.frame.left);
        for (size_t i = 0; i < kSpare; ++i)
            if (block[i] != kGuard || block[block.size() - 1 - i] != kGuard) return false;
        for (size_t y = 0; y < size_t(canvas.frame.bottom - canvas.frame.top); ++y)
            for (size_t x = width; x < canvas.rowWords; ++x)
                if (canvas.pixels[y * canvas.rowWords + x] != kGuard) return false;
        return true;
    }
};

constexpr uint32_t kForeground = 0x0000FF, kBackground = 0xFFFF00, kOld = 0x336699, kOldInverted = 0xCC9966;
const std::vector<std::pair<uint32_t, char>> kNames = {
    {kForeground, 'F'}, {kBackground, 'K'}, {kOld, 'o'}, {kOldInverted, 'x'}};

DrawState Colours() {
    DrawState state;
    state.foreground = kForeground;
    state.background = kBackground;
    return state;
}

TEST(QuickDrawDrawing, EachModeOnColourPixels) {
    // Pattern bits 1 1 0 0 1 0 1 0 on every row; F foreground, K background, o the
    // pixel as it was, x its colour inverted.
    Pattern pattern;
    for (uint8_t& row : pattern.rows) row = 0xCA;
    struct Case {
        int32_t mode;
        const char* expected;
    };
    const Case cases[] = {
        {srcCopy, "FFKKFKFK"}, {srcOr, "FFooFoFo"}, {srcXor, "xxooxoxo"}, {srcBic, "KKooKoKo"},
        {notSrcCopy, "KKFFKFKF"}, {notSrcOr, "ooFFoFoF"}, {notSrcXor, "ooxxoxox"}, {notSrcBic, "ooKKoKoK"},
        {patCopy, "FFKKFKFK"}, {patOr, "FFooFoFo"}, {patXor, "xxooxoxo"}, {patBic, "KKooKoKo"},
        {notPatCopy, "KKFFKFKF"}, {notPatOr, "ooFFoFoF"}, {notPatXor, "ooxxoxox"}, {notPatBic, "ooKKoKoK"},
        // Modes this layer does not know draw as Copy.
        {36, "FFKKFKFK"}, {-1, "FFKKFKFK"}, {64, "FFKKFKFK"},
    };
    for (const Case& c : cases) {
        TestCanvas t(Rect{0, 0, 2, 8}, kOld);
        DrawRegion(t.canvas, Colours(), Region::FromRect(Rect{0, 0, 1, 8}), pattern, c.mode);
        EXPECT_EQ(t.letters(kNames), (Art{c.expected, "oooooooo"})) << "mode " << c.mode;
        EXPECT_TRUE(t.guardsIntact());
    }
    // Xor twice gives the picture back; the spare high byte of a colour is not drawn.
    TestCanvas t(Rect{0, 0, 1, 8}, kOld);
    DrawState state = Colours();
    state.foreground = 0xAB000000 | kForeground;
    DrawRegion(t.canvas, state, Region::FromRect(Rect{0, 0, 1, 8}), pattern, patXor);
    DrawRegion(t.canvas, state, Region::FromRect(Rect{0, 0, 1, 8}), pattern, notPatXor);
    DrawRegion(t.canvas, state, Region::FromRect(Rect{0, 0, 1, 8}), pattern, notPatXor);
    EXPECT_EQ(t.letters(kNames), (Art{"xxooxoxo"}));
    DrawRegion(t.canvas, state, Region::FromRect(Rect{0, 0, 1, 8}), pattern, patOr);
    EXPECT_EQ(t.letters(kNames), (Art{"FFooFoFo"}));
}

TEST(QuickDrawDrawing, PatternsAreAlignedToTheFrame) {
    // A diagonal: row r has its bit at column r. The frame starts at (-3, 5) and
    // the region at h = 1, yet the bits fall on the frame's columns 8 to 11.
    Pattern diagonal{{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}};
    TestCanvas t(Rect{5, -3, 9, 9}, kOld);
    DrawRegion(t.canvas, Colours(), Region::FromRect(Rect{0, 1, 100, 100}), diagonal, patCopy);
    EXPECT_EQ(t.letters(kNames), (Art{"ooooKKKKFKKK", "ooooKKKKKFKK", "ooooKKKKKKFK", "ooooKKKKKKKF"}));
    EXPECT_TRUE(t.guardsIntact());
    // Rows take the pattern's rows by their distance from the frame's top, 8 apart.
    Pattern rows{{0xFF, 0, 0, 0, 0, 0, 0, 0}};
    TestCanvas tall(Rect{-4, 0, 6, 2}, kOld);
    DrawRegion(tall.canvas, Colours(), Region::FromRect(kWideOpen), rows, patCopy);
    EXPECT_EQ(tall.letters(kNames), (Art{"FF", "KK", "KK", "KK", "KK", "KK", "KK", "KK", "FF", "KK"}));
}

TEST(QuickDrawDrawing, DrawingStaysInTheFrameAndTheClip) {
    Pattern black;
    // The clip an L placed across the frame's corner, the shape larger than the frame.
    TestCanvas t(Rect{2, 1, 8, 6}, kOld);
    DrawState state = Colours();
    state.clip = FromWords(kLWords).offset(2, 3);
    DrawRegion(t.canvas, state, OvalRegion(Rect{-20, -20, 40, 40}, kPlane), black, patCopy);
    EXPECT_EQ(t.letters(kNames), (Art{"ooooo", "oFFFF", "oFFFF", "oFFFF", "oFFFF", "oFFFo"}));
    EXPECT_TRUE(t.guardsIntact());
    // Nothing at all: an empty clip, a region outside the frame, no pixels.
    TestCanvas u(Rect{0, 0, 3, 3}, kOld);
    state.clip = Region();
    DrawRegion(u.canvas, state, Region::FromRect(kWideOpen), black, patCopy);
    state.clip = Region::FromRect(kWideOpen);
    DrawRegion(u.canvas, state, Region::FromRect(Rect{3, 0, 9, 9}), black, patCopy);
    DrawRegion(u.canvas, state, Region::FromRect(Rect{-9, -9, 9, 0}), black, patCopy);
    EXPECT_EQ(u.letters(kNames), (Art{"ooo", "ooo", "ooo"}));
    EXPECT_TRUE(u.guardsIntact());
    Canvas none;
    none.frame = Rect{0, 0, 3, 3};
    DrawRegion(none, state, Region::FromRect(kWideOpen), black, patCopy);
}

TEST(QuickDrawDrawing, VerbsTakeTheirPatternsAndModes) {
    DrawState state = Colours();
    state.penPattern = Pattern{{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}};
    state.fillPattern = Pattern{{0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}};
    state.backgroundPattern = Pattern{{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}};
    state.penMode = patOr;
    struct Case {
        Verb verb;
        const char* expected;
    };
    const Case cases[] = {
        {Verb::frame, "FFFFoooo"}, {Verb::paint, "FFFFoooo"}, {Verb::erase, "KKKKFFFF"},
        {Verb::invert, "xxxxxxxx"}, {Verb::fill, "FFKKFFKK"},
    };
    for (const Case& c : cases) {
        TestCanvas t(Rect{0, 0, 1, 8}, kOld);
        DrawShape(t.canvas, state, Region::FromRect(kWideOpen), c.verb);
        EXPECT_EQ(t.letters(kNames), (Art{c.expected})) << int(c.verb);
    }
}

}  // namespace
