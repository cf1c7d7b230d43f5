// PictureMinMaxQVX through the host: worked pictures, first-in-scan-order
// positions, which properties each search writes, and failures.
#include <map>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

using subhost::Ref;

// The order is an index rule the tests compute with: 6 * quantity + 3 * end + part, where quantity
// runs red, green, blue, sum, end is 0 for the maximum and 1 for the minimum, and part is X, Y,
// value. BlueMin is 6 * 2 + 3 * 1 + 2 = 17. kStarting and the slices below depend on it.
const char* const kProperties[24] = {
    "RedMaxX",   "RedMaxY",   "RedMax",   "RedMinX",   "RedMinY",   "RedMin",   "GreenMaxX", "GreenMaxY",
    "GreenMax",  "GreenMinX", "GreenMinY", "GreenMin", "BlueMaxX",  "BlueMaxY", "BlueMax",   "BlueMinX",
    "BlueMinY",  "BlueMin",   "SumMaxX",  "SumMaxY",  "SumMax",    "SumMinX",  "SumMinY",   "SumMin"};

// Maxima 0 and minima 255 (765 for the sum), positions -1.
const std::vector<int32_t> kStarting = {-1, -1, 0, -1, -1, 255, -1, -1, 0, -1, -1, 255,
                                        -1, -1, 0, -1, -1, 255, -1, -1, 0, -1, -1, 765};

class MinMax : public HostTest {
protected:
    Ref instance() { return Ref(subhost::newInstance("PictureMinMaxQVX")); }

    static std::vector<int32_t> properties(HostObject object) {
        std::vector<int32_t> all;
        for (const char* name : kProperties) all.push_back(subhost::getProperty(object, name).integer);
        return all;
    }

    static bool find(HostObject object, const std::string& method, HostPicture picture) {
        return subhost::callMethod(plugin(), object, method, {picture}).boolean();
    }

    // All 24 properties after FindAll on the picture, from a fresh instance.
    std::vector<int32_t> findAll(HostPicture picture) {
        Ref object = instance();
        // An EXPECT, since the ASSERT macros return without a value and do not compile in a
        // function that returns a vector; after a failure the properties are still read.
        EXPECT_TRUE(find(object, "FindAll", picture));
        return properties(object);
    }
};

// A case checks only the properties it names. A position of -1 means no pixel beat the starting
// value: with red all 0 the maximum stays at its starting 0, while the first pixel already beats
// 255 as the minimum and gives (0, 0).
TEST_F(MinMax, WorkedPictures) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint32_t> topDown;
        std::map<std::string, int32_t> expected;
    };
    // The sums of the last case are 0x10 + 0x20 + 0x30 = 96, 3 * 0x0A = 30 and 255, so the sum's
    // maximum lies at x 2 and its minimum at x 1.
    const Case cases[] = {
        {"red all 0", 3, 2, {0x001020, 0x00FF00, 0x0000FF, 0x000001, 0x007F7F, 0x000000},
         {{"RedMax", 0}, {"RedMaxX", -1}, {"RedMaxY", -1}, {"RedMin", 0}, {"RedMinX", 0}, {"RedMinY", 0}}},
        {"red all 255", 2, 2, {0xFF0000, 0xFF1234, 0xFFFFFF, 0xFF0101},
         {{"RedMax", 255}, {"RedMaxX", 0}, {"RedMaxY", 0}, {"RedMin", 255}, {"RedMinX", -1}, {"RedMinY", -1}}},
        {"white", 2, 2, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
         {{"SumMax", 765}, {"SumMaxX", 0}, {"SumMaxY", 0}, {"SumMin", 765}, {"SumMinX", -1}, {"SumMinY", -1},
          {"BlueMin", 255}, {"BlueMinX", -1}, {"GreenMax", 255}, {"GreenMaxY", 0}}},
        {"sum unweighted, each extreme its own pixel", 3, 1, {0x102030, 0x0A0A0A, 0x00FF00},
         {{"SumMax", 255}, {"SumMaxX", 2}, {"SumMin", 30}, {"SumMinX", 1}, {"BlueMax", 0x30}, {"BlueMaxX", 0},
          {"BlueMin", 0}, {"BlueMinX", 2}, {"RedMax", 0x10}, {"RedMaxX", 0}, {"GreenMin", 0x0A}, {"GreenMinX", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> all = findAll(pictureOf(c.width, c.height, c.topDown));
        for (const auto& [name, value] : c.expected) {
            // Stops only at a match, so a name in a case must be spelt exactly as in kProperties.
            int index = 0;
            while (kProperties[index] != name) ++index;
            EXPECT_EQ(all[index], value) << name;
        }
    }
}

TEST_F(MinMax, TiesGoToTheFirstPixelInScanOrder) {
    // Red 200 at (5, 2) and (1, 3): row 2 is scanned first. Green 9 at (4, 1) and
    // (2, 1): the smaller x. Blue 0 everywhere but one pixel.
    std::vector<uint32_t> pixels(6 * 4, 0x100501);
    // The index is y * 6 + x, so (5, 2) is pixel 17 and comes before (1, 3), pixel 19, although
    // its x is larger.
    pixels[2 * 6 + 5] = 0xC80501;
    pixels[3 * 6 + 1] = 0xC80501;
    pixels[1 * 6 + 4] = 0x100901;
    pixels[1 * 6 + 2] = 0x100901;
    // Makes the first pixel the only one with blue 0; the other 23 tie for the blue maximum of 1,
    // and the first of them is pixel 1.
    pixels[0] = 0x100500;
    std::vector<int32_t> all = findAll(pictureOf(6, 4, pixels));
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.begin() + 3), (std::vector<int32_t>{5, 2, 200}));
    EXPECT_EQ(std::vector<int32_t>(all.begin() + 6, all.begin() + 9), (std::vector<int32_t>{2, 1, 9}));
    EXPECT_EQ(std::vector<int32_t>(all.begin() + 15, all.begin() + 18), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(all.begin() + 12, all.begin() + 15), (std::vector<int32_t>{1, 0, 1}))
        << "blue 1 first at the second pixel of the top row";
}

TEST_F(MinMax, RandomPicturesAgainstExhaustiveCheck) {
    // Few channel values, so that extremes are tied across many pixels; spare byte
    // random, and flipped in a second copy that must give the same result.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const int width = 3 + static_cast<int>(seed) * 2, height = 2 + static_cast<int>(seed % 4);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << width << " x " << height);
        Ref noise = randomPicture(width, height, seed);
        std::vector<uint32_t> pixels = subhost::words(noise);
        // Keeps 0 to 3 in each channel. Odd seeds multiply by 85, giving 0, 85, 170 and 255, so
        // the ends of the range, where the starting values matter, occur too. 3 * 85 = 255 still
        // fits a byte, so no channel carries into the next.
        for (uint32_t& p : pixels) p = (p & 0xFF000000) | (p & 0x030303) * (seed % 2 ? 85 : 1);
        std::vector<uint32_t> flipped = pixels;
        for (uint32_t& p : flipped) p ^= 0xFF000000;
        std::vector<int32_t> all = findAll(pictureOf(width, height, pixels));
        EXPECT_EQ(findAll(pictureOf(width, height, flipped)), all) << "byte 3 changed a result";

        for (int quantity = 0; quantity < 4; ++quantity) {
            auto valueAt = [&](int i) {
                uint32_t p = pixels[i];
                int channels[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
                return quantity < 3 ? channels[quantity] : channels[0] + channels[1] + channels[2];
            };
            for (int end = 0; end < 2; ++end) {  // 0: maximum, 1: minimum
                const int32_t* e = &all[6 * quantity + 3 * end];
                SCOPED_TRACE(kProperties[6 * quantity + 3 * end + 2]);
                // Stays -1 when no pixel has the reported value, which is acceptable only while
                // that value is the starting one.
                int first = -1;
                for (int i = 0; i < width * height && first < 0; ++i)
                    if (valueAt(i) == e[2]) first = i;
                // A bound that no pixel passes and some pixel reaches is the extreme; this loop
                // checks the bound, the one above finds where it is reached.
                for (int i = 0; i < width * height; ++i)
                    ASSERT_TRUE(end == 0 ? valueAt(i) <= e[2] : valueAt(i) >= e[2]) << "not the extreme";
                int starting = end == 0 ? 0 : quantity < 3 ? 255 : 765;
                // A pixel equal to the starting value does not replace it, so the position stays
                // -1 even when first is 0 or more.
                if (e[2] == starting) {
                    EXPECT_EQ(e[0], -1);
                    EXPECT_EQ(e[1], -1);
                } else {
                    ASSERT_GE(first, 0) << "value not found in the picture";
                    EXPECT_EQ(e[0], first % width);
                    EXPECT_EQ(e[1], first / width);
                }
            }
        }
    }
}

TEST_F(MinMax, EmptyPicturesScanNothing) {
    // The last one is 2^29 pixels wide: a 32-bit row step would overflow.
    for (auto size : {std::pair{0, 0}, std::pair{4, 0}, std::pair{0, 3}, std::pair{1 << 29, 0}}) {
        Ref object = instance();
        Ref picture(subhost::makePicture(size.first, size.second));
        // Having no pixels counts as success: the search returns true and leaves the starting
        // values. In the last size, 2^29 pixels of 4 bytes make a row of 2^31 bytes, one more than
        // int32_t holds.
        EXPECT_TRUE(find(object, "FindAll", picture));
        EXPECT_EQ(properties(object), kStarting);
    }
}

// Which properties each search writes: its quantities' minima, and their maxima
// too unless its name begins with FindMin. Everything else keeps a sentinel.
struct Row {
    const char* method;
    unsigned quantities;  // bit 0 red, 1 green, 2 blue, 3 sum
    bool maxima;
};
// The FindMax rows equal those of the plain names: FindMaxRed writes the red minimum as well as
// the maximum, just as FindRed does.
const Row kRows[] = {
    {"FindAll", 15, true},     {"FindRed", 1, true},      {"FindGreen", 2, true},    {"FindBlue", 4, true},
    {"FindSum", 8, true},      {"FindMinRed", 1, false},  {"FindMinGreen", 2, false}, {"FindMinBlue", 4, false},
    {"FindMinSum", 8, false},  {"FindMinAll", 15, false}, {"FindMaxRed", 1, true},   {"FindMaxGreen", 2, true},
    {"FindMaxBlue", 4, true},  {"FindMaxSum", 8, true},   {"FindMaxAll", 15, true},
};

// For FindMinBlue, quantities 4, property 17 is quantity 2 and 17 % 6 = 5, a minimum, so it is
// written; property 14 has 14 % 6 = 2, a maximum, so it is not.
bool writes(const Row& row, int property) {
    int quantity = property / 6;
    bool isMaximum = property % 6 < 3;
    return (row.quantities >> quantity & 1) && (row.maxima || !isMaximum);
}

TEST_F(MinMax, EachSearchWritesExactlyItsRow) {
    Ref picture = randomPicture(7, 5, 42);
    const std::vector<int32_t> all = findAll(picture);
    Ref otherKind(subhost::makePicture(3, 3, 32, subhost::kPrivatePixels));
    Ref deep = pictureOf(3, 1, {0x102030, 0x405060, 0x708090}, 24);
    // The values member refers to all or kStarting, which both outlive the array. A failed search
    // still writes its row, with the starting extremes, instead of keeping older results.
    struct Input {
        const char* what;
        HostPicture picture;
        bool found;
        const std::vector<int32_t>& values;
    };
    // A picture rows of 32-bit words cannot be read from fails like one that
    // cannot be locked.
    const Input inputs[] = {{"picture", picture, true, all},
                            {"null", nullptr, false, kStarting},
                            {"other kind", otherKind, false, kStarting},
                            {"24 bits", deep, false, kStarting}};
    for (const Row& row : kRows) {
        for (const Input& input : inputs) {
            SCOPED_TRACE(testing::Message() << row.method << " on " << input.what);
            Ref object = instance();
            // Sentinels start at 1000, above the largest possible result of 765, and differ per
            // property, so an untouched one cannot pass for a written one or for a neighbour.
            for (int i = 0; i < 24; ++i) subhost::setProperty(object, kProperties[i], 1000 + i);
            EXPECT_EQ(find(object, row.method, input.picture), input.found);
            std::vector<int32_t> after = properties(object);
            for (int i = 0; i < 24; ++i)
                EXPECT_EQ(after[i], writes(row, i) ? input.values[i] : 1000 + i) << kProperties[i];
        }
    }
}

TEST_F(MinMax, FailedMemoryLockAndCloseLeaveNothingHeld) {
    Ref picture = randomPicture(4, 4, 3);
    Ref object = instance();
    ASSERT_TRUE(find(object, "FindAll", picture));
    const std::vector<int32_t> found = properties(object);
    EXPECT_EQ(subhost::descriptionLocks(picture), 0);

    // The fault names a call by its number, so the count so far plus one picks the next lock.
    subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + 1;
    EXPECT_FALSE(find(object, "FindMinBlue", picture));
    // Only the three properties of FindMinBlue, 15 to 17, fall back to the starting values; the
    // other 21 keep what FindAll found.
    std::vector<int32_t> expected = found;
    expected[15] = expected[16] = -1;
    expected[17] = 255;
    EXPECT_EQ(properties(object), expected);
    EXPECT_EQ(subhost::descriptionLocks(picture), 0);

    subhost::callMethod(plugin(), object, "Close");
    EXPECT_EQ(properties(object), expected) << "Close holds nothing to free and changes nothing";
}

TEST_F(MinMax, NewInstancesReadZero) {
    Ref object = instance();
    ASSERT_TRUE(object);
    // Zeros, not kStarting: the starting extremes are written by a search, not when the instance
    // is made.
    EXPECT_EQ(properties(object), std::vector<int32_t>(24, 0));
}

}  // namespace
