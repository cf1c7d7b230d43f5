// The 5 x 5 matrix filter's vector variants against MatrixFilter_ref: random
// pictures, regions, channels and weights, the 16-bit and 32-bit edges where the
// variants hand over to the scalar kernel, one picture as source and destination,
// and targets large enough to be written around the caches.
#include <cmath>
#include <limits>

#include "filters/matrix_filter_kernels.h"
#include "pixels/vector_rows.h"
#include "tests/filter_fast_paths.h"

namespace {

struct Settings {
    int32_t weights[kMatrixEntries];
    MatrixFilter filter;
};

// Weight ranges: small, the 16-bit edge, where 25 of them just fit 32 bits, any.
Settings RandomSettings(uint32_t index, CaseRandom& random) {
    static const int32_t kLimits[] = {300, 32768, 85000, std::numeric_limits<int32_t>::max()};
    static const double kScales[] = {1.0, 1.0 / 52, -0.5, 3.75, 0.0, -0.0, 1e300,
                                     std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN()};
    static const int32_t kDisplacements[] = {0, 7, -128, 300, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max()};
    Settings s;
    const int32_t limit = kLimits[index % 4];
    for (int32_t& w : s.weights) {
        const uint32_t pick = random.next() % 10;
        if (pick == 0)
            w = 255 + static_cast<int32_t>(random.next() % 1000);  // skipped
        else if (pick == 1)
            w = random.next() % 2 ? 254 : -limit;  // the ends of the range
        else
            w = static_cast<int32_t>(static_cast<int64_t>(random.next() % (2u * limit + 1)) - limit);
    }
    const uint32_t channels = 1 + random.next() % 7;
    const int32_t displacement = random.next() % 4 ? random.between(-1000, 1000) : kDisplacements[random.next() % 6];
    s.filter = MatrixFilter{s.weights, displacement, kScales[random.next() % 9], (channels & 4) != 0,
                            (channels & 2) != 0, (channels & 1) != 0};
    return s;
}

TEST(MatrixFastPaths, MatchTheReference) {
    int vectorCases = 0;
    ExpectVariantsMatchOnRandomCases(
        kMatrixFilterKernels, 320,
        [&vectorCases](uint32_t index, CaseRandom& random) {
            Settings settings = RandomSettings(index, random);
            settings.filter.weights = settings.weights;
            vectorCases += MatrixFitsInt32(settings.filter);
            return settings;
        },
        [](MatrixFilterKernel* kernel, PixelView source, PixelView destination, FilterBounds bounds,
           Settings settings) {
            settings.filter.weights = settings.weights;
            kernel(source, destination, bounds, settings.filter);
        },
        false);
    EXPECT_GT(vectorCases, 160);
}

// With one picture as both, the reference reads rows it has written; the variants
// must do the same.
TEST(MatrixFastPaths, OnePictureAsSourceAndDestination) {
    int32_t weights[kMatrixEntries] = {};
    weights[1 * kMatrixSide + 2] = 1;  // the pixel above
    weights[2 * kMatrixSide + 1] = 2;  // the pixel to the left
    const MatrixFilter filter{weights, 0, 0.25, true, true, true};
    GuardedPicture expected(40, 9, 1, 77);
    MatrixFilter_ref(expected.view(), expected.view(), {0, 0, 40, 9}, filter);
    for (const auto& variant : VariantsToCompare(kMatrixFilterKernels)) {
        GuardedPicture actual(40, 9, 1, 77);
        variant.fn(actual.view(), actual.view(), {0, 0, 40, 9}, filter);
        EXPECT_EQ(actual.pixels(), expected.pixels()) << variant.name;
    }
}

// An inner part of 8 MiB is written around the caches, in steps from addresses on
// the vector's size; the columns before the first such address and after the last
// take a step of their own from their end of the row. Rows of 2052 words (top-down)
// and of 2053 (bottom-up) start at four and at every word's position on 64 bytes;
// four entries (corners of the reach, the centre) keep the reference quick. Pixels
// are compared whole, as their lists are too long to print.
TEST(MatrixFastPaths, LargeTargetsMatchTheReference) {
    constexpr int32_t kWidth = 2048 + 2 * 2, kHeight = 1024 + 2 * 2;
    int32_t weights[kMatrixEntries];
    for (int32_t& w : weights) w = kSkippedWeight;
    weights[0] = 3;
    weights[4] = -40;
    weights[2 * kMatrixSide + 2] = 7;
    weights[4 * kMatrixSide + 4] = 200;
    const MatrixFilter filter{weights, 90, 0.25, true, true, true};
    const FilterBounds bounds{0, 0, kWidth, kHeight};
    for (const bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        const int32_t padding = bottomUp ? 1 : 0;
        const auto view = [bottomUp](GuardedPicture& p) { return bottomUp ? p.bottomUpView() : p.view(); };
        GuardedPicture source(kWidth, kHeight, padding, 5), expected(kWidth, kHeight, padding, 6);
        ASSERT_TRUE(WritesAroundCaches(RegionOf(view(expected), {2, 2, kWidth - 2, kHeight - 2})));
        MatrixFilter_ref(view(source), view(expected), bounds, filter);
        for (const auto& variant : VariantsToCompare(kMatrixFilterKernels)) {
            SCOPED_TRACE(variant.name);
            GuardedPicture actual(kWidth, kHeight, padding, 6);
            variant.fn(view(source), view(actual), bounds, filter);
            EXPECT_TRUE(actual.pixels() == expected.pixels());
            EXPECT_TRUE(actual.guardsIntact());
        }
    }
}

}  // namespace
