// The channel lookup's fast forms against the plain one.
#include <gtest/gtest.h>

#include <numeric>

#include "colour/curves_kernels.h"
#include "tests/fast_path_shapes.h"

namespace {

// Tables per case: the identity, all 0, all 255, a reversal, then random ones;
// the spare byte kept and zeroed in turn. The pictures of 8 MB and more, which the
// 32-bit build maps in runs of 64 vectors a channel at a time, include one whose
// rows end in a shorter run and columns left over.
TEST(CurveFastPaths, ChannelLookupEqualsTheReference) {
    std::vector<Shape> shapes = ShapesWithLargeTargets();
    shapes.push_back({1500, 1400, 3, false});
    for (const auto& variant : VariantsToCompare(kMapChannelsKernels)) {
        CompareOverShapes(variant.name, 0, [&](int i, CaseRandom& random, std::vector<PixelView> f,
                                               std::vector<PixelView> p) {
            uint8_t tables[3][256];
            for (auto& table : tables)
                for (int v = 0; v < 256; ++v) {
                    const int kind = i < 4 ? i : 4;
                    const uint8_t values[] = {static_cast<uint8_t>(v), 0, 255, static_cast<uint8_t>(255 - v),
                                              static_cast<uint8_t>(random.next())};
                    table[v] = values[kind];
                }
            const SpareByte spare = i % 2 ? SpareByte::Zero : SpareByte::Keep;
            variant.fn(f[0], tables[0], tables[1], tables[2], spare);
            MapChannels_ref(p[0], tables[0], tables[1], tables[2], spare);
        }, shapes);
    }
}

// Pictures large enough for green and blue to be looked up together.
TEST(CurveFastPaths, LargePicturesEqualTheReference) {
    for (const auto& variant : VariantsToCompare(kMapChannelsKernels)) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(::testing::Message() << variant.name << " case " << i);
            CaseRandom random(static_cast<uint32_t>(i + 7));
            uint8_t tables[3][256];
            for (auto& table : tables)
                for (uint8_t& entry : table) entry = static_cast<uint8_t>(random.next());
            const SpareByte spare = i ? SpareByte::Zero : SpareByte::Keep;
            GuardedPicture fast(403, 400, i, 40 + i), plain(403, 400, i, 40 + i);
            variant.fn(fast.bottomUpView(), tables[0], tables[1], tables[2], spare);
            MapChannels_ref(plain.bottomUpView(), tables[0], tables[1], tables[2], spare);
            ASSERT_EQ(fast.pixels(), plain.pixels());
            ASSERT_TRUE(fast.guardsIntact());
        }
    }
}

}  // namespace
