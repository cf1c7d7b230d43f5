// Right-angle turns, mirrors and free rotation, as seen on screen (rows are
// described from the top; memory keeps them bottom-up).
#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/support.h"
#include "transforms/free_rotation.h"
#include "transforms/turns_kernels.h"
#include "transforms/shear_kernels.h"

namespace {

using subhost::Ref;

class Transforms : public HostTest {};

// Calls a plugin method that takes no arguments. The Ref holds the one reference the call hands
// over, and tests false when the method gave null.
Ref turn(HostPicture picture, const char* method) { return Ref(subhost::callPicture(plugin(), picture, method).object); }

Ref rotate(HostPicture picture, double angle, uint32_t background = 0) {
    return Ref(subhost::callPicture(plugin(), picture, "RotateQVX", {angle, background}).object);
}

struct Size {
    int width, height;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};
Size sizeOf(HostPicture p) { return {subhost::pictureInfo(p).width, subhost::pictureInfo(p).height}; }
// GoogleTest prints a Size through this, both in SCOPED_TRACE and when an EXPECT_EQ on sizes
// fails. It has to stay in the namespace of Size to be found there.
std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.width << " x " << s.height; }

TEST_F(Transforms, RightAngleMappingsAsSeenOnScreen) {
    // A B C        spare bytes differ too, so that they are seen to travel
    // D E F
    const uint32_t A = 0xA1000001, B = 0xB2000002, C = 0xC3000003, D = 0xD4000004, E = 0xE5000005, F = 0xF6000006;
    // Six different pixels in a picture that is not square tell each turn from every other: a turn
    // the wrong way, or a mirror in its place, gives another order.
    const std::vector<uint32_t> source = {A, B, C, D, E, F};
    struct Case {
        const char* method;
        Size size;
        std::vector<uint32_t> seen;
    };
    // Rows are read from the top. Counterclockwise brings the source's right column, C over F, to
    // the top row, so the result reads C F, B E, A D. Clockwise brings the left column up with its
    // lower pixel first: D A, E B, F C.
    const Case cases[] = {
        {"Rotate90QVX", {2, 3}, {C, F, B, E, A, D}},  // counterclockwise
        {"Rotate270QVX", {2, 3}, {D, A, E, B, F, C}},  // clockwise
        {"Rotate180QVX", {3, 2}, {F, E, D, C, B, A}},
        {"HMirrorQVX", {3, 2}, {C, B, A, F, E, D}},
        {"VMirrorQVX", {3, 2}, {D, E, F, A, B, C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Ref picture = pictureOf(3, 2, source);
        Ref result = turn(picture, c.method);
        ASSERT_TRUE(result);
        EXPECT_EQ(sizeOf(result), c.size);
        EXPECT_EQ(subhost::pictureInfo(result).depth, 32);
        EXPECT_EQ(subhost::words(result), c.seen);
        EXPECT_EQ(subhost::words(picture), source) << "the source is unchanged";
        EXPECT_EQ(subhost::references(result), 1);
    }
}

TEST_F(Transforms, InversePairsAndCompositionsGiveBackTheSource) {
    // The sizes take in a single pixel, a single column, a single row, an odd by odd picture and a
    // wide one. The seed below depends on both sides, as in 7 * 31 + 5 = 222, so each size has its
    // own pixels.
    for (Size size : {Size{1, 1}, Size{1, 4}, Size{4, 1}, Size{7, 5}, Size{16, 3}}) {
        SCOPED_TRACE(size);
        Ref picture = randomPicture(size.width, size.height, size.width * 31 + size.height);
        const std::vector<uint32_t> original = subhost::words(picture);
        EXPECT_EQ(subhost::words(turn(turn(picture, "Rotate90QVX"), "Rotate270QVX")), original);
        EXPECT_EQ(subhost::words(turn(turn(picture, "Rotate270QVX"), "Rotate90QVX")), original);
        for (const char* self : {"Rotate180QVX", "HMirrorQVX", "VMirrorQVX"})
            EXPECT_EQ(subhost::words(turn(turn(picture, self), self)), original) << self;
        // On the six-pixel example the horizontal mirror gives C B A, F E D, and mirroring that
        // vertically gives F E D, C B A, which is the half turn.
        EXPECT_EQ(subhost::words(turn(turn(picture, "HMirrorQVX"), "VMirrorQVX")),
                  subhost::words(turn(picture, "Rotate180QVX")));
        if (size.width == 1 && size.height == 1) {
            for (const char* m : {"Rotate90QVX", "Rotate180QVX", "Rotate270QVX", "HMirrorQVX", "VMirrorQVX"})
                EXPECT_EQ(subhost::words(turn(picture, m)), original) << m;
        }
        EXPECT_EQ(subhost::words(picture), original);
    }
}

TEST_F(Transforms, OtherDepthsAreTurnedAsTheir32BitCopyAndOtherKindsGiveNull) {
    Ref deep(subhost::makePicture(3, 2, 24));
    const uint32_t colors[] = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
    for (int i = 0; i < 6; ++i) subhost::setColor(deep, i % 3, i / 3, colors[i]);
    Ref turned = turn(deep, "Rotate90QVX");
    ASSERT_TRUE(turned);
    // The order is the C F, B E, A D of the 32-bit case. Whole words are compared, not colours, so
    // the spare byte of each turned pixel must be 0 as well.
    EXPECT_EQ(subhost::words(turned),
              (std::vector<uint32_t>{colors[2], colors[5], colors[1], colors[4], colors[0], colors[3]}));

    Ref otherKind(subhost::makePicture(3, 2, 32, subhost::kPrivatePixels));
    for (const char* m : {"Rotate90QVX", "Rotate180QVX", "Rotate270QVX", "HMirrorQVX", "VMirrorQVX"}) {
        EXPECT_FALSE(turn(otherKind, m)) << m;
        EXPECT_FALSE(turn(nullptr, m)) << m;
    }
    EXPECT_FALSE(rotate(otherKind, 30));
    EXPECT_FALSE(rotate(nullptr, 30));
    // The refused calls must leave no lock on the picture, whether they never took one or gave it
    // back.
    EXPECT_EQ(subhost::descriptionLocks(otherKind), 0);
}

TEST_F(Transforms, RightAngleFailuresLeakNothing) {
    for (const char* m : {"Rotate90QVX", "Rotate180QVX", "Rotate270QVX", "HMirrorQVX", "VMirrorQVX"}) {
        // A 24-bit source needs a 32-bit copy first, then the result.
        for (int depth : {32, 24}) {
            // A 32-bit source has one picture to fail, the result. A 24-bit source has two, so n =
            // 1 fails the copy and n = 2 the result, when the copy already exists and has to be
            // released.
            for (int n = 1; n <= (depth == 32 ? 1 : 2); ++n) {
                Ref source(subhost::makePicture(4, 3, depth));
                subhost::faults().failNewPictureAt = n;
                EXPECT_FALSE(turn(source, m)) << m << ", depth " << depth << ", failing picture " << n;
                EXPECT_EQ(subhost::descriptionLocks(source), 0);
                // The source must go before the audit, which counts any object still alive as a
                // problem. After this line only something the failed call left behind can show up.
                source = Ref();
                EXPECT_TRUE(subhost::audit().empty()) << m << ", depth " << depth << ", failing picture " << n;
                subhost::reset();
            }
        }
    }
}

// A picture of no rows may be of any width, one far beyond what memory could hold
// as rows (or the other way round): each turn gives the picture of the turned size,
// and no kernel reckons an address from the width.
TEST_F(Transforms, PicturesOfNoPixelsButAHugeSideTurn) {
    struct Case {
        int32_t width, height;
    };
    // One side is 0 in each case, so there is no pixel to store. A 32-bit row of 1820128500 pixels
    // would still take 7280514000 bytes, more than 32 bits can count.
    for (const Case& c : {Case{1820128500, 0}, Case{0, 1820128500}, Case{INT32_MAX, 0}}) {
        for (const char* m : {"Rotate90QVX", "Rotate180QVX", "Rotate270QVX", "HMirrorQVX", "VMirrorQVX"}) {
            SCOPED_TRACE(testing::Message() << m << " of " << c.width << " x " << c.height);
            Ref source(subhost::makePicture(c.width, c.height));
            ASSERT_TRUE(source);
            Ref turned = turn(source.get(), m);
            ASSERT_TRUE(turned);
            // Only the quarter turns swap the sides, so 1820128500 x 0 becomes 0 x 1820128500
            // under them and keeps its shape under the half turn and the mirrors.
            const bool exchanges = std::string(m) == "Rotate90QVX" || std::string(m) == "Rotate270QVX";
            EXPECT_EQ(subhost::pictureInfo(turned.get()).width, exchanges ? c.height : c.width);
            EXPECT_EQ(subhost::pictureInfo(turned.get()).height, exchanges ? c.width : c.height);
        }
    }
}

// The free rotation turns by right angles first, and copies below one degree: of a
// picture of no pixels too. Past one degree its result would hold some 10^18 pixels,
// which no host makes, or have a side of 2^31: -1e-300 degrees is 360.0 once
// normalised, sheared as a whole turn whose sides grow by one.
TEST_F(Transforms, PicturesOfNoPixelsButAHugeSideRotateFreely) {
    struct Case {
        int32_t width, height;
    };
    for (const Case& c : {Case{0, INT32_MAX}, Case{INT32_MAX, 0}, Case{0, 1820128500}})
        for (double angle : {0.5, 30.0, 129.25, 200.0, 300.0, -1e-300, 359.5}) {
            SCOPED_TRACE(testing::Message() << angle << " degrees of " << c.width << " x " << c.height);
            Ref source(subhost::makePicture(c.width, c.height));
            ASSERT_TRUE(source);
            Ref rotated = rotate(source.get(), angle);
            // -1e-300 must not count as an angle below one degree. It fails the test for >= 0 and
            // falls to the other branch, in line with its normalised value of 360.0, and 359.5
            // goes there too.
            if (angle >= 0 && angle < 1) {
                ASSERT_TRUE(rotated);
                EXPECT_EQ(subhost::pictureInfo(rotated.get()).width, c.width);
                EXPECT_EQ(subhost::pictureInfo(rotated.get()).height, c.height);
            } else {
                EXPECT_FALSE(rotated);
            }
        }
    // A whole turn of a picture of no pixels whose sides fit: one more row or column
    // of background.
    for (const Size& c : {Size{0, 100000}, Size{100000, 0}}) {
        Ref source(subhost::makePicture(c.width, c.height));
        Ref rotated = rotate(source.get(), -1e-300, 0x123456);
        ASSERT_TRUE(rotated);
        // An empty side becomes 1 and the other grows by one: 0 x 100000 gives 1 x 100001, and
        // 100000 x 0 gives 100001 x 1. Either way that makes 100001 pixels, and since the source
        // had none, all of them must be background.
        EXPECT_EQ(sizeOf(rotated.get()), (Size{c.width ? c.width + 1 : 1, c.height ? c.height + 1 : 1}));
        const std::vector<uint32_t> words = subhost::words(rotated);
        EXPECT_EQ(std::count(words.begin(), words.end(), 0x123456u), 100001);
    }
}

TEST_F(Transforms, ExactAnglesDispatchToCloneAndTurns) {
    Ref picture = randomPicture(10, 6, 3);
    const std::vector<uint32_t> cloned = subhost::words(turn(picture, "CloneQVX"));
    const std::vector<uint32_t> r90 = subhost::words(turn(picture, "Rotate90QVX"));
    const std::vector<uint32_t> r180 = subhost::words(turn(picture, "Rotate180QVX"));
    const std::vector<uint32_t> r270 = subhost::words(turn(picture, "Rotate270QVX"));
    struct Case {
        double angle;
        const std::vector<uint32_t>& expected;
    };
    // Angles are taken modulo 360, so 450 and -270 both mean 90, and -90 means 270. The results
    // must match the right-angle methods word for word, spare bytes included, so no blending may
    // take place and the background passed below must not show.
    for (const Case& c : {Case{0, cloned}, Case{360, cloned}, Case{720, cloned}, Case{-360, cloned}, Case{90, r90},
                          Case{450, r90}, Case{-270, r90}, Case{180, r180}, Case{-180, r180}, Case{270, r270},
                          Case{-90, r270}}) {
        Ref result = rotate(picture, c.angle, 0x123456);
        ASSERT_TRUE(result) << c.angle;
        EXPECT_EQ(subhost::words(result), c.expected) << c.angle;
    }
}

TEST_F(Transforms, RotatedSizes) {
    Ref picture = randomPicture(10, 6, 9);
    struct Case {
        double angle;
        Size size;
    };
    // The sizes agree with the turned bounding box, rounded down, plus one. At 60 degrees the
    // width is 10 * 0.5 + 6 * 0.866 = 10.2, giving 11, and the height 10 * 0.866 + 6 * 0.5 = 11.7,
    // giving 12. The plus one holds for whole numbers too: -1e-20 turns 10 x 6 into 11 x 7.
    for (Case c : {Case{1, {11, 7}}, Case{44, {12, 12}}, Case{45, {12, 12}}, Case{46, {12, 12}}, Case{135, {12, 12}},
                   Case{60, {11, 12}}, Case{-1e-20, {11, 7}}, Case{359.5, {11, 7}}, Case{200, {12, 10}}}) {
        Ref result = rotate(picture, c.angle);
        ASSERT_TRUE(result) << c.angle;
        EXPECT_EQ(sizeOf(result), c.size) << c.angle;
    }
    // The normalised range includes 360 itself. Doubles near 360 lie about 5.7e-14 apart, so 360 -
    // 1e-20 rounds to 360.0. Code that uses the result can't assume it is below 360.
    EXPECT_EQ(NormalisedAngle(-1e-20), 360.0);
    EXPECT_EQ(NormalisedAngle(-90), 270.0);
    EXPECT_EQ(NormalisedAngle(1e300), std::fmod(1e300, 360.0));
}

TEST_F(Transforms, BelowOneDegreeIsAnExactCopy) {
    Ref picture = randomPicture(10, 6, 4);
    // The last angle comes to about 0.999, just under the limit of one degree. The white
    // background must not appear in any of these copies.
    for (double angle : {0.5, 1e-9, 360.999 - 360}) {
        Ref result = rotate(picture, angle, 0xFFFFFF);
        ASSERT_TRUE(result);
        EXPECT_EQ(subhost::words(result), subhost::words(picture)) << angle;
    }
}

TEST_F(Transforms, ShearLineWorkedExample) {
    // Blue parts 100 and 200 moved by 1.25 pixels over a black background.
    const uint32_t source[2] = {100, 200};
    uint32_t destination[5] = {1, 1, 1, 1, 1};
    // Each pixel keeps its value less a quarter and passes that quarter to the next place. The
    // offset of 1 leaves place 0 as background. Then come 100 - 25 + 0 = 75, 200 - 50 + 25 = 175,
    // and the last share alone, 50. Place 4 is untouched background, and the 1s written beforehand
    // show that it was filled.
    ShearLine(reinterpret_cast<const uint8_t*>(source), 4, 2, reinterpret_cast<uint8_t*>(destination), 4, 5, 1, 0.25, 0);
    EXPECT_EQ(std::vector<uint32_t>(destination, destination + 5), (std::vector<uint32_t>{0, 75, 175, 50, 0}));

    // Every part is shared alike; the spare byte becomes 0; the background fills
    // untouched places as passed and blends at the far end.
    const uint32_t colored[1] = {0xFF102030};
    uint32_t out[4];
    ShearLine(reinterpret_cast<const uint8_t*>(colored), 4, 1, reinterpret_cast<uint8_t*>(out), 4, 4, 0, 0.5, 0x00FF8040);
    // Shares are cut to whole numbers, and a pixel keeps its value minus the cut share, so nothing
    // is lost. Half of 255 is 127 as a share and leaves 128 behind, which is why red is 0x87 here
    // and 0x88 in the next place.
    EXPECT_EQ(out[0], 0x00875038u);  // (16 - 8 + 127, 32 - 16 + 64, 48 - 24 + 32)
    EXPECT_EQ(out[1], 0x00885038u);  // (255 - 127 + 8, 128 - 64 + 16, 64 - 32 + 24)
    EXPECT_EQ(out[2], 0x00FF8040u);
    EXPECT_EQ(out[3], 0x00FF8040u);

    // Pixels shifted off either end are dropped but still pass on their share.
    uint32_t narrow[2];
    // With an offset of -1 the pixel 100 falls on place -1 and is not written, but its share of 25
    // still reaches place 0: 200 - 50 + 25 = 175. Starting at the first visible pixel instead
    // would give 150.
    ShearLine(reinterpret_cast<const uint8_t*>(source), 4, 2, reinterpret_cast<uint8_t*>(narrow), 4, 2, -1, 0.25, 0);
    EXPECT_EQ(narrow[0], 175u);
    EXPECT_EQ(narrow[1], 50u);
}

// The centre of the bright pixels, in pixels from the picture's centre; y grows
// downwards as seen.
struct Point {
    double x, y;
};
// The mean position of the pixels, weighted by their lowest colour byte, so black background adds
// nothing. Pixel places run from 0 to size - 1, which puts the centre of 24 columns at 11.5. A
// picture with no bright pixel would divide 0 by 0 and give NaN.
Point brightCentre(HostPicture picture) {
    Size size = sizeOf(picture);
    double sx = 0, sy = 0, total = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            double v = subhost::colorAt(picture, x, y) & 255;
            sx += v * x;
            sy += v * y;
            total += v;
        }
    return {sx / total - (size.width - 1) / 2.0, sy / total - (size.height - 1) / 2.0};
}

// The 3 x 3 mark covers places 2 to 4 both ways, so its centre is (3, 3), or (-8.5, -4.5) from the
// centre of the picture. Being off both axes, it shows the direction of a turn.
Ref markedPicture() {
    std::vector<uint32_t> pixels(24 * 16, 0);
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x) pixels[y * 24 + x] = 0xFFFFFF;  // near the top-left corner
    return pictureOf(24, 16, pixels);
}

TEST_F(Transforms, PositiveAnglesTurnCounterclockwiseAsSeen) {
    Ref picture = markedPicture();
    Point before = brightCentre(picture);
    Ref turned = rotate(picture, 60);
    Point after = brightCentre(turned);
    const double a = 60 * 3.141592653589793 / 180;
    // Counterclockwise as seen, with y downwards: (x, y) -> (x cos a + y sin a, -x sin a + y cos a).
    Point expected = {before.x * std::cos(a) + before.y * std::sin(a), -before.x * std::sin(a) + before.y * std::cos(a)};
    EXPECT_LT(after.x, 0);
    EXPECT_GT(after.y, 0) << "the mark moved from the top-left towards the bottom-left";
    EXPECT_NEAR(after.x, expected.x, 1.0);
    EXPECT_NEAR(after.y, expected.y, 1.0);
}

TEST_F(Transforms, NoJumpAcrossThePreTurnBoundaries) {
    Ref picture = markedPicture();
    for (double boundary : {45.0, 135.0, 225.0, 315.0}) {
        // The two angles are 0.02 degrees apart, too little to move the mark visibly. The bounding
        // side at each boundary is (24 + 16) / 1.414 = 28.28, far enough from a whole number for
        // both sizes to agree. A larger difference would come from the choice of right-angle turn
        // made first.
        Ref below = rotate(picture, boundary - 0.01), above = rotate(picture, boundary + 0.01);
        ASSERT_TRUE(below && above);
        EXPECT_EQ(sizeOf(below), sizeOf(above)) << boundary;
        Point p = brightCentre(below), q = brightCentre(above);
        EXPECT_NEAR(p.x, q.x, 1.0) << boundary;
        EXPECT_NEAR(p.y, q.y, 1.0) << boundary;
    }
}

TEST_F(Transforms, UncoveredPixelsHoldTheBackgroundAndEdgesBlend) {
    const uint32_t background = 0x123456;
    const int w = 20, h = 12;
    Ref white = pictureOf(w, h, std::vector<uint32_t>(w * h, 0xFFFFFF));
    for (double angle : {30.0, 100.0, 200.0, 330.0}) {
        SCOPED_TRACE(angle);
        Ref result = rotate(white, angle, background);
        ASSERT_TRUE(result);
        Size size = sizeOf(result);
        const double a = angle * 3.141592653589793 / 180;
        int uncovered = 0, covered = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                uint32_t word = subhost::wordAt(result, x, y);
                // Back to the source, in memory coordinates (y up) from the centres.
                double dx = x - (size.width - 1) / 2.0, dy = (size.height - 1 - y) - (size.height - 1) / 2.0;
                // This is the inverse of a counterclockwise turn with y upwards, which is why dy
                // was flipped above. It gives the place in the source that the result pixel comes
                // from.
                double sx = dx * std::cos(a) + dy * std::sin(a), sy = -dx * std::sin(a) + dy * std::cos(a);
                // The source reaches 10 pixels from its centre across and 6 up, so only places
                // beyond 12.5 or 8.5 are held to the exact background. The 2.5 pixels between
                // leave room for edges that blend.
                if (std::fabs(sx) > w / 2.0 + 2.5 || std::fabs(sy) > h / 2.0 + 2.5) {
                    EXPECT_EQ(word, background) << x << "," << y;
                    ++uncovered;
                }
                if (word == 0xFFFFFF) ++covered;
                // Every pixel lies between the background and white in each part.
                EXPECT_GE(word >> 16 & 255, 0x12u);
                EXPECT_GE(word >> 8 & 255, 0x34u);
                EXPECT_GE(word & 255, 0x56u);
                EXPECT_EQ(word >> 24, 0u);
            }
        EXPECT_GE(uncovered, 8) << "the check covers the corners";
        EXPECT_GT(covered, w * h / 2);
    }
}

TEST_F(Transforms, AnglesThatAreNotFiniteGiveNullAndHugeOnesReturn) {
    Ref picture = randomPicture(5, 4, 2);
    for (double angle : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(rotate(picture, angle)) << angle;
    // Doubles near 1e17 lie 16 apart, so 1e17 + 30 is stored as 1e17 + 32. The expected picture
    // therefore comes from NormalisedAngle of the same double, not from an angle worked out by
    // hand.
    for (double angle : {1e300, -1e300, 1e17 + 30}) {
        Ref result = rotate(picture, angle);
        ASSERT_TRUE(result) << angle;
        Ref same = rotate(picture, NormalisedAngle(angle));
        EXPECT_EQ(subhost::words(result), subhost::words(same)) << angle;
    }
}

TEST_F(Transforms, OtherDepthsRotateAsTheir32BitCopy) {
    Ref deep(subhost::makePicture(9, 7, 24));
    // As y stays below 7, x * 7 + y is different for each pixel, from 0 to 62, and so is the
    // colour. A pixel read from the wrong place would change the result.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) subhost::setColor(deep, x, y, 0x0F1E2Du * static_cast<uint32_t>(x * 7 + y));
    Ref copy = turn(deep, "BitmapQVX");
    EXPECT_EQ(subhost::words(rotate(deep, 33, 0xABCDEF)), subhost::words(rotate(copy, 33, 0xABCDEF)));
}

TEST_F(Transforms, EveryFailedPictureIsGivenBackAndNothingStaysLocked) {
    struct Case {
        double angle;
        int pictures;  // pictures the call makes
    };
    for (Case c : {Case{0.5, 1}, Case{30, 4}, Case{100, 4}, Case{359.9, 4}}) {
        for (int n = 1; n <= c.pictures; ++n) {
            Ref picture = randomPicture(8, 5, 6);
            subhost::faults().failNewPictureAt = n;
            EXPECT_FALSE(rotate(picture, c.angle)) << c.angle << " failing picture " << n;
            EXPECT_EQ(subhost::descriptionLocks(picture), 0);
            picture = Ref();
            EXPECT_TRUE(subhost::audit().empty()) << c.angle << " failing picture " << n;
            subhost::reset();
        }
        Ref picture = randomPicture(8, 5, 6);
        // The fault is set one past the expected count, so it must not strike. If the call made
        // one more picture it would fail here, and the count below rules out fewer, so the loop
        // above has failed every picture there is.
        subhost::faults().failNewPictureAt = c.pictures + 1;
        EXPECT_TRUE(rotate(picture, c.angle)) << c.angle << " makes exactly " << c.pictures << " pictures";
        EXPECT_EQ(subhost::callCount("newPicture"), c.pictures);
        picture = Ref();
        subhost::reset();
    }
}

// Every memory lock a call takes fails in turn, the source's and each new
// picture's: null, the source unlocked, and nothing alive once it is released.
TEST_F(Transforms, EveryFailedLockGivesNullAndLeavesNothingBehind) {
    struct Case {
        const char* method;
        double angle;  // RotateQVX only
    };
    const Case cases[] = {{"Rotate90QVX", 0},  {"Rotate180QVX", 0}, {"Rotate270QVX", 0}, {"HMirrorQVX", 0},
                          {"VMirrorQVX", 0},   {"RotateQVX", 0.5},  {"RotateQVX", 30},   {"RotateQVX", 100},
                          {"RotateQVX", 90}};
    for (const Case& c : cases) {
        // An angle of 0 marks a method without arguments, so RotateQVX can only be listed here
        // with an angle other than 0.
        auto call = [&](HostPicture p) { return c.angle ? rotate(p, c.angle) : turn(p, c.method); };
        Ref picture = randomPicture(8, 5, 6);
        ASSERT_TRUE(call(picture)) << c.method << " " << c.angle;
        // A run without faults counts the locks, and the loop then fails each of them in turn. A
        // call that comes to take more locks is covered without changing the table. At least two
        // are expected, for the source and the result.
        const int locks = subhost::callCount("lockPictureDescription");
        ASSERT_GE(locks, 2) << c.method << " " << c.angle;
        picture = Ref();
        subhost::reset();
        for (int n = 1; n <= locks; ++n) {
            SCOPED_TRACE(testing::Message() << c.method << " " << c.angle << ", lock " << n << " of " << locks << " fails");
            Ref source = randomPicture(8, 5, 6);
            // The fault counts from the start of the host's record, so locks already counted while
            // the source was built are added. Otherwise n could strike before the call under test.
            subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + n;
            EXPECT_FALSE(call(source));
            EXPECT_EQ(subhost::descriptionLocks(source), 0);
            source = Ref();
            EXPECT_TRUE(subhost::audit().empty());
            subhost::reset();
        }
    }
}

// How a host may answer a request for a new 32-bit picture with something else.
struct OtherPicture {
    const char* what;
    void (*apply)(subhost::Faults&);
};
// Each entry changes one property of the new picture. The wider one would have room for every row,
// yet it must be refused too, so the check is for an exact match and not for enough memory.
const OtherPicture kOtherPictures[] = {
    {"24 bits deep", [](subhost::Faults& f) { f.newPictureDepth = 24; }},
    {"16 bits deep", [](subhost::Faults& f) { f.newPictureDepth = 16; }},
    {"a column narrower", [](subhost::Faults& f) { f.newPictureWidthChange = -1; }},
    {"a row shorter", [](subhost::Faults& f) { f.newPictureHeightChange = -1; }},
    {"a column wider", [](subhost::Faults& f) { f.newPictureWidthChange = 1; }},
    {"of another kind", [](subhost::Faults& f) { f.newPictureKind = subhost::kPrivatePixels; }},
};

TEST_F(Transforms, ANewPictureOtherThanAskedIsGivenBackNeverWritten) {
    // Every picture a call makes is in turn made other than asked; the call must
    // give it back and fail rather than write 32-bit rows past its end.
    struct Case {
        const char* method;
        double angle;  // RotateQVX only
        int pictures;  // pictures the call makes
    };
    const Case cases[] = {{"Rotate90QVX", 0, 1}, {"Rotate180QVX", 0, 1}, {"Rotate270QVX", 0, 1},
                          {"HMirrorQVX", 0, 1},  {"VMirrorQVX", 0, 1},   {"RotateQVX", 0.5, 1},
                          {"RotateQVX", 30, 4},  {"RotateQVX", 100, 4}};
    for (const Case& c : cases)
        for (const OtherPicture& other : kOtherPictures)
            for (int n = 1; n <= c.pictures; ++n) {
                SCOPED_TRACE(testing::Message() << c.method << " " << c.angle << ", picture " << n << " " << other.what);
                Ref source = randomPicture(4, 3, 2);
                other.apply(subhost::faults());
                // Picks which of the call's new pictures is altered. For n = 3 of 4, two good
                // pictures have been made by then, and the call has to release them along with the
                // odd one.
                subhost::faults().alterNewPictureAt = n;
                Ref made = c.angle ? rotate(source, c.angle) : turn(source, c.method);
                EXPECT_FALSE(made);
                EXPECT_EQ(subhost::descriptionLocks(source), 0);
                made = Ref();
                source = Ref();
                EXPECT_TRUE(subhost::audit().empty());
                subhost::reset();
            }
}

}  // namespace

namespace {

// The fast kernels against the plain ones, over many sizes, offsets, weights and
// random pixels, with guard words around every destination.
TEST(TransformKernels, FastPathsEqualTheReference) {
    // The start value is fixed, so the same sizes and pixels come up on every run and a failure
    // can be repeated. Adding or removing a draw changes all the values after it.
    uint32_t state = 99;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t w = 1 + next() % 90, h = 1 + next() % 70;
        std::vector<uint32_t> source(static_cast<std::size_t>(w) * h);
        for (uint32_t& p : source) p = next();
        PixelView in{reinterpret_cast<uint8_t*>(source.data()), 4 * static_cast<intptr_t>(w), w, h};
        const std::size_t size = source.size() + 2;
        std::vector<uint32_t> fast(size, 0xDEADBEEF), plain(size, 0xDEADBEEF);
        // The views start one word into their buffers, leaving a guard word at each end. Sides are
        // exchanged: the result is h wide and w high, with rows of 4 * h bytes and no gap between
        // them.
        PixelView turnedFast{reinterpret_cast<uint8_t*>(fast.data() + 1), 4 * static_cast<intptr_t>(h), h, w};
        PixelView turnedPlain{reinterpret_cast<uint8_t*>(plain.data() + 1), 4 * static_cast<intptr_t>(h), h, w};
        Rotate90Pixels(in, turnedFast);
        Rotate90Pixels_ref(in, turnedPlain);
        ASSERT_EQ(fast, plain) << "Rotate90Pixels " << w << " x " << h;
        Rotate270Pixels(in, turnedFast);
        Rotate270Pixels_ref(in, turnedPlain);
        ASSERT_EQ(fast, plain) << "Rotate270Pixels " << w << " x " << h;
        // Comparing the buffers would miss a guard word that both kernels overwrote alike, so the
        // guards are also checked against their own value.
        EXPECT_EQ(fast.front(), 0xDEADBEEFu);
        EXPECT_EQ(fast.back(), 0xDEADBEEFu);
    }
    for (int trial = 0; trial < 200; ++trial) {
        // The first 100 trials use lines of 256 to 855 pixels, the others 1 to 255, so long and
        // short lines are both well covered.
        const int32_t n = trial < 100 ? 256 + next() % 600 : 1 + next() % 255;
        const int32_t m = n + static_cast<int32_t>(next() % 40);
        // The cast comes before the subtraction, as the draw is unsigned and would wrap below 20.
        // Offsets run from -20 to 39 while the destination is 0 to 39 longer than the source, so
        // pixels drop off at either end in some trials.
        const int32_t offset = static_cast<int32_t>(next() % 60) - 20;
        const double weight = (next() % 1000000) / 1000000.0;
        const uint32_t background = next() & 0xFFFFFF;
        std::vector<uint32_t> line(static_cast<std::size_t>(n));
        for (uint32_t& p : line) p = next();
        std::vector<uint32_t> fast(static_cast<std::size_t>(m) + 2, 0xDEADBEEF), plain = fast;
        ShearLine(reinterpret_cast<const uint8_t*>(line.data()), 4, n, reinterpret_cast<uint8_t*>(fast.data() + 1), 4, m,
                  offset, weight, background);
        ShearLine_ref(reinterpret_cast<const uint8_t*>(line.data()), 4, n,
                      reinterpret_cast<uint8_t*>(plain.data() + 1), 4, m, offset, weight, background);
        ASSERT_EQ(fast, plain) << "ShearLine n " << n << " m " << m << " offset " << offset << " weight " << weight;
        EXPECT_EQ(fast.front(), 0xDEADBEEFu);
        EXPECT_EQ(fast.back(), 0xDEADBEEFu);
    }
}

}  // namespace

namespace {

class FreeRotation : public HostTest {};

TEST_F(FreeRotation, LeavesTheSourceAndGivesOneReference) {
    Ref picture = randomPicture(9, 7, 8);
    const std::vector<uint32_t> before = subhost::words(picture);
    Ref turned = rotate(picture, 33, 0x102030);
    ASSERT_TRUE(turned);
    EXPECT_EQ(subhost::words(picture), before);
    EXPECT_EQ(subhost::references(turned), 1);
    EXPECT_EQ(subhost::references(picture), 1);
}

TEST_F(FreeRotation, ACopyThatIsNot32BitsIsRefused) {
    // A host that ignores the depth asked for: the 32-bit copy of a 24-bit picture
    // comes back 24 bits deep and is not read as 32-bit rows.
    Ref deep(subhost::makePicture(6, 4, 24));
    // Set once for both calls below, with no reset between them, so the free rotation and the
    // quarter turn each meet the wrong depth.
    subhost::faults().newPictureDepth = 24;
    EXPECT_FALSE(rotate(deep, 33));
    EXPECT_FALSE(turn(deep, "Rotate90QVX"));
}

TEST_F(FreeRotation, ExactResultOfASmallTurn) {
    // A pinned result, checked when written against an independent implementation
    // of the three shears: any change to a shift, a share or a size shows here.
    Ref picture = pictureOf(3, 2, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00808080, 0x00000000});
    Ref turned = rotate(picture, 30, 0x00204060);
    ASSERT_TRUE(turned);
    // The width is 3 * 0.866 + 2 * 0.5 = 3.6 and the height 3 * 0.5 + 2 * 0.866 = 3.2. Each is
    // rounded down and raised by one, which gives 4 x 4.
    EXPECT_EQ(sizeOf(turned), (Size{4, 4}));
    EXPECT_EQ(subhost::words(turned),
              (std::vector<uint32_t>{0x00204060, 0x00204060, 0x00204060, 0x00204060,  //
                                     0x00204060, 0x00218F31, 0x000122DD, 0x00204060,  //
                                     0x00AD1722, 0x008B9545, 0x00415B3D, 0x00253C54,  //
                                     0x005E758C, 0x008998A6, 0x00475E76, 0x00204060}));
}

}  // namespace
