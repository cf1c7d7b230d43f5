// The 3D lookup's vector variants against MapThroughLut3D_ref: random pictures and
// tables, every tie of the fractions and the last cell over a cube of colours,
// tables holding extremes, infinities and NaN, and one picture as both.
#include <cmath>
#include <limits>
#include <vector>

#include "filters/lut3d.h"
#include "tests/filter_fast_paths.h"

namespace {

using Lut3DKernel = void (*)(const PixelView&, const PixelView&, FilterBounds, const double*);

std::vector<Lut3DKernel> Variants() {
    return VariantsToRun<Lut3DKernel>(MapThroughLut3D_ref, MapThroughLut3D_sse2, MapThroughLut3D_avx2);
}

// Kinds of table: values within 0..255, far outside it, and with non-finite entries.
std::vector<double> RandomTable(uint32_t kind, CaseRandom& random) {
    std::vector<double> table(kLut3DElements);
    for (double& v : table) {
        switch (kind % 3) {
            case 0: v = random.between(0.0, 256.0); break;
            case 1: v = random.between(-600.0, 900.0); break;
            default: {
                static const double kSpecial[] = {std::numeric_limits<double>::infinity(),
                                                  -std::numeric_limits<double>::infinity(),
                                                  std::numeric_limits<double>::quiet_NaN(), 255.0, -0.0, 1e300};
                v = random.next() % 8 == 0 ? kSpecial[random.next() % 6] : random.between(-10.0, 265.0);
            }
        }
    }
    return table;
}

TEST(Lut3DFastPaths, MatchTheReferenceOnRandomCases) {
    ExpectVariantsMatchOnRandomCases(
        Lut3DKernel{MapThroughLut3D_ref}, Variants(), 300,
        [](uint32_t index, CaseRandom& random) { return RandomTable(index, random); },
        [](Lut3DKernel kernel, PixelView source, PixelView destination, FilterBounds bounds,
           const std::vector<double>& table) { kernel(source, destination, bounds, table.data()); },
        true);
}

// Every colour whose channels are among 0..52 and 237..255: each remainder mod 17
// in every order against the others (all ties included) and the last cells. The
// source is also its own destination, as handlers may pass it.
TEST(Lut3DFastPaths, MatchTheReferenceOnEveryOrderOfFractions) {
    std::vector<uint32_t> values;
    for (uint32_t v = 0; v <= 52; ++v) values.push_back(v);
    for (uint32_t v = 237; v <= 255; ++v) values.push_back(v);
    const int32_t side = static_cast<int32_t>(values.size());
    std::vector<uint32_t> colours;
    for (uint32_t r : values)
        for (uint32_t g : values)
            for (uint32_t b : values) colours.push_back(0xA5000000u | r << 16 | g << 8 | b);
    CaseRandom random(7);
    const std::vector<double> table = RandomTable(1, random);
    const PixelView reference{reinterpret_cast<uint8_t*>(colours.data()), 4 * side, side, side * side};
    std::vector<uint32_t> expected = colours;
    PixelView expectedView = reference;
    expectedView.firstRow = reinterpret_cast<uint8_t*>(expected.data());
    MapThroughLut3D_ref(expectedView, expectedView, {0, 0, side, side * side}, table.data());
    for (Lut3DKernel variant : Variants()) {
        std::vector<uint32_t> actual = colours;
        PixelView view = reference;
        view.firstRow = reinterpret_cast<uint8_t*>(actual.data());
        variant(view, view, {0, 0, side, side * side}, table.data());
        EXPECT_EQ(actual, expected);
    }
}

}  // namespace
