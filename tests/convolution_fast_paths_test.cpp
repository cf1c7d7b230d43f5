// The convolution passes' vector variants against their references: random
// pictures, tap counts from 2 to the most, taps that reach the clamps or are not
// finite, every selection of channels, padded and bottom-up views.
#include <limits>
#include <vector>

#include "filters/convolution.h"
#include "tests/filter_fast_paths.h"

namespace {

using Pass = void (*)(const PixelView&, const PixelView&, const double*, int32_t, uint32_t);

struct PassVariants {
    const char* name;
    Pass reference;
    std::vector<Pass> variants;
};

std::vector<PassVariants> Passes() {
    return {{"rows", ConvolveRows_ref,
             VariantsToRun<Pass>(ConvolveRows_ref, ConvolveRows_sse2, ConvolveRows_avx2, ConvolveRows_avx512)},
            {"columns", ConvolveColumns_ref,
             VariantsToRun<Pass>(ConvolveColumns_ref, ConvolveColumns_sse2, ConvolveColumns_avx2,
                                 ConvolveColumns_avx512)}};
}

std::vector<double> RandomTaps(uint32_t index, CaseRandom& random) {
    static const double kSpecial[] = {0.0, -0.0, 1.0, 0.1, 255.0, -1.0, 1e300,
                                      std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};
    const int32_t count = index % 5 == 0 ? random.between(2, kMaxTaps) : random.between(2, 7);
    std::vector<double> taps(static_cast<std::size_t>(count));
    for (double& t : taps) {
        if (index % 7 == 6 && random.next() % 4 == 0)
            t = kSpecial[random.next() % 9];
        else
            t = index % 2 ? random.between(-0.5, 1.0) : 1.0 / count + random.between(-1e-12, 1e-12);
    }
    return taps;
}

TEST(ConvolutionFastPaths, MatchTheReference) {
    const std::vector<PassVariants> passes = Passes();
    for (uint32_t index = 0; index < 320; ++index) {
        SCOPED_TRACE(testing::Message() << "case " << index);
        CaseRandom random(index);
        CaseShape shape = ShapeOfCase(index, random);
        if (index >= 201) shape.height = random.between(20, 60);
        if (index >= 300) shape.width = random.between(500, 1200);  // rows longer than a chunk of the wide paths
        const std::vector<double> taps = RandomTaps(index, random);
        const uint32_t channels = random.next() % 16;  // the bit above the three is ignored
        GuardedPicture in(shape.width, shape.height, shape.padding, 3 * index + 1);
        for (const PassVariants& pass : passes) {
            SCOPED_TRACE(pass.name);
            GuardedPicture expected(shape.width, shape.height, shape.padding, 3 * index + 2);
            pass.reference(ViewOfCase(in, shape), ViewOfCase(expected, shape), taps.data(),
                           static_cast<int32_t>(taps.size()), channels);
            for (Pass variant : pass.variants) {
                GuardedPicture actual(shape.width, shape.height, shape.padding, 3 * index + 2);
                variant(ViewOfCase(in, shape), ViewOfCase(actual, shape), taps.data(),
                        static_cast<int32_t>(taps.size()), channels);
                ASSERT_EQ(actual.pixels(), expected.pixels());
                ASSERT_TRUE(actual.guardsIntact());
                ASSERT_TRUE(in.guardsIntact());
            }
        }
    }
}

}  // namespace
