// The colour matrix's vector variants against ColourMatrix_ref: random pictures,
// regions and matrices, entries that reach the clamps, infinities and NaN, and one
// picture as both source and destination.
#include <limits>

#include "filters/colour_matrix_kernels.h"
#include "tests/filter_fast_paths.h"

namespace {

// The case index picks the range: odd cases draw from -2 to 2, even ones from -300 to 300. In
// cases 3, 7, 11 and so on, each entry also has about one chance in six of being a special value,
// so those mix with small entries only.
double RandomEntry(uint32_t index, CaseRandom& random) {
    static const double kSpecial[] = {0.0, -0.0, 1.0, -1.0, 255.0, 0.1, 1e300, -1e300,
                                      std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};
    if (index % 4 == 3 && random.next() % 6 == 0) return kSpecial[random.next() % 10];
    return index % 2 ? random.between(-2.0, 2.0) : random.between(-300.0, 300.0);
}

TEST(ColourMatrixFastPaths, MatchTheReference) {
    ExpectVariantsMatchOnRandomCases(
        kColourMatrixKernels, 320,
        [](uint32_t index, CaseRandom& random) {
            double entries[kColourMatrixEntries];
            for (double& e : entries) e = RandomEntry(index, random);
            return ColourMatrixOf(entries);
        },
        DirectCall{}, true);
}

// Sums that land exactly on and beside 0 and 255, and on a whole number from
// below, where a reordered addition would show.
TEST(ColourMatrixFastPaths, ClampsAndWholeNumbers) {
    struct Case {
        double entries[kColourMatrixEntries];
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // identity
        {{0.1, 0.1, 0.3, -0.5, 0, 0.3, 0.1, 0.1, 0.25, 0, 0.1, 0.3, 0.1, 1e-9, 0, 0.7, -0.2, 255, 0, 0, 0, 0, 0, 0, 0}},
        {{-1, 0, 0, 255, 0, 0, -1, 0, 255, 0, 0, 0, -1, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // inverse
        {{1.0000000000000002, 0, 0, -1e-300, 0, 0, 0.9999999999999999, 0, 0, 0, 0, 0, 1, 0, 0, -0.0, 256, -1, 0, 0,
          0, 0, 0, 0, 0}},
    };
    std::vector<uint32_t> every(256 * 256);
    for (uint32_t i = 0; i < every.size(); ++i) every[i] = i << 8 | (i * 7 & 255) | 0x5A000000u;
    const PixelView in{reinterpret_cast<uint8_t*>(every.data()), 4 * 256, 256, 256};
    for (const Case& c : cases) {
        ExpectVariantsMatchOnPicture(kColourMatrixKernels, in, ColourMatrixOf(c.entries));
    }
}

}  // namespace
