// The 3D lookup's vector variants against MapThroughLut3D_ref: random pictures and
// tables, every tie of the fractions and the last cell over a cube of colours,
// tables holding extremes, subnormals, infinities, NaN and negative zero, and one
// picture as both source and destination.
#include <cmath>
#include <limits>
#include <vector>

#include "filters/lut3d_kernels.h"
#include "tests/filter_fast_paths.h"

namespace {

using Limits = std::numeric_limits<double>;

// Values whose products and sums the vector lanes must treat exactly as the
// reference does: beyond the clamps, overflowing, subnormal, signed zeros.
const double kSpecial[] = {Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(), -Limits::quiet_NaN(),
                           Limits::max(),      Limits::lowest(),    1e300,               -1e300,
                           Limits::denorm_min(), -Limits::denorm_min(), Limits::min() / 4, -0.0,
                           0.0,                255.0,               256.0,               255.99999999999997};

double SpecialValue(CaseRandom& random) { return kSpecial[random.next() % (sizeof(kSpecial) / sizeof(kSpecial[0]))]; }

// Every lattice point holds 17 times its own index on each axis: the exact sums are
// whole numbers, so the rounding of each product and addition decides where the
// truncation falls, and a term added in another order shows.
std::vector<double> LatticeTable() {
    std::vector<double> table(kLut3DElements);
    for (int32_t r = 0; r < kLut3DPoints; ++r)
        for (int32_t g = 0; g < kLut3DPoints; ++g)
            for (int32_t b = 0; b < kLut3DPoints; ++b) {
                table[Lut3DIndex(r, g, b, 0)] = 17.0 * r;
                table[Lut3DIndex(r, g, b, 1)] = 17.0 * g;
                table[Lut3DIndex(r, g, b, 2)] = 17.0 * b;
            }
    return table;
}

// Kinds of table: values within 0..255; far outside it; one in eight special; red
// entries all special (a point's red lies just after the blue of the point before
// it, where the vector loads read one double more than they use); one in three
// special; the lattice.
std::vector<double> RandomTable(uint32_t kind, CaseRandom& random) {
    if (kind % 6 == 5) return LatticeTable();
    std::vector<double> table(kLut3DElements);
    for (std::size_t i = 0; i < table.size(); ++i) {
        double& v = table[i];
        switch (kind % 6) {
            case 0: v = random.between(0.0, 256.0); break;
            case 1: v = random.between(-600.0, 900.0); break;
            case 2: v = random.next() % 8 == 0 ? SpecialValue(random) : random.between(-10.0, 265.0); break;
            case 3: v = i % 3 == 0 ? SpecialValue(random) : random.between(-10.0, 265.0); break;
            default: v = random.next() % 3 == 0 ? SpecialValue(random) : random.between(-10.0, 265.0); break;
        }
    }
    return table;
}

TEST(Lut3DFastPaths, MatchTheReferenceOnRandomCases) {
    ExpectVariantsMatchOnRandomCases(
        kLut3DKernels, 300,
        [](uint32_t index, CaseRandom& random) { return RandomTable(index, random); },
        [](Lut3DKernel* kernel, PixelView source, PixelView destination, FilterBounds bounds,
           const std::vector<double>& table) { kernel(source, destination, bounds, table.data()); },
        true);
}

// Every colour whose channels are among 0..52 and 237..255: each remainder mod 17
// in every order against the others (all ties included) and the last cells. A tie
// settled the other way gives the same weights to other points, which shows where
// a point with weight 0 holds an infinity or NaN; the lattice shows the order of
// the additions. The source is also its own destination, as handlers may pass it.
TEST(Lut3DFastPaths, MatchTheReferenceOnEveryOrderOfFractions) {
    std::vector<uint32_t> values;
    for (uint32_t v = 0; v <= 52; ++v) values.push_back(v);
    for (uint32_t v = 237; v <= 255; ++v) values.push_back(v);
    const int32_t side = static_cast<int32_t>(values.size());
    std::vector<uint32_t> colours;
    for (uint32_t r : values)
        for (uint32_t g : values)
            for (uint32_t b : values) colours.push_back(0xA5000000u | r << 16 | g << 8 | b);
    const PixelView whole{nullptr, 4 * side, side, side * side};
    const FilterBounds bounds{0, 0, side, side * side};
    for (uint32_t kind : {1u, 4u, 5u}) {
        SCOPED_TRACE(testing::Message() << "table kind " << kind);
        CaseRandom random(kind);
        const std::vector<double> table = RandomTable(kind, random);
        auto mapped = [&](Lut3DKernel* kernel) {
            std::vector<uint32_t> pixels = colours;
            PixelView view = whole;
            view.firstRow = reinterpret_cast<uint8_t*>(pixels.data());
            kernel(view, view, bounds, table.data());
            return pixels;
        };
        const std::vector<uint32_t> expected = mapped(MapThroughLut3D_ref);
        for (const auto& variant : VariantsToCompare(kLut3DKernels))
            EXPECT_EQ(mapped(variant.fn), expected) << variant.name;
    }
}

}  // namespace
