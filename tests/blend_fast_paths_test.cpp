// The blend kernels' vector forms against their plain references.
#include <gtest/gtest.h>

#include "colour/blend_kernels.h"
#include "tests/fast_path_shapes.h"

namespace {

// Weights 0 and 1 (1024), their negatives, the 16-bit limits the vector forms
// take, and factors beyond them that they hand to the reference.
constexpr int32_t kSpecialFactors[][2] = {{0, 0},         {1024, 0},     {0, 1024},       {512, 512},
                                          {1024, 1024},   {-1024, 2048}, {32767, -32768}, {-32768, -32768},
                                          {32767, 32767}, {32768, 5},    {300000, -7},    {-1, 1}};

TEST(BlendFastPaths, WeightedBlendEqualsTheReference) {
    for (const auto& variant : VariantsToCompare(kBlendKernels)) {
        CompareOverShapes(variant.name, 2, [&](int i, CaseRandom& random, std::vector<PixelView> f,
                                               std::vector<PixelView> p) {
            const int specials = static_cast<int>(std::size(kSpecialFactors));
            const int32_t fs = i < specials ? kSpecialFactors[i][0] : random.between(-40000, 40000);
            const int32_t fd = i < specials ? kSpecialFactors[i][1] : random.between(-40000, 40000);
            SCOPED_TRACE(::testing::Message() << "fs " << fs << " fd " << fd);
            variant.fn(f[0], f[1], fs, f[2], fd);
            Blend_ref(p[0], p[1], fs, p[2], fd);
        }, ShapesWithLargeTargets());
    }
}

TEST(BlendFastPaths, MaskBlendEqualsTheReference) {
    CompareThreeInputVariantsOverShapes(kBlendWithMaskKernels);
}

// Every mask value with every pair of source and dest bytes, in all three channels:
// the division by 255 of the vector forms over its whole range.
TEST(BlendFastPaths, MaskBlendOfEveryByteTripleEqualsTheReference) {
    std::vector<uint32_t> source(65536), dest(65536), mask(65536), fast(65536), plain(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        source[i] = (i >> 8) * 0x01010101u;
        dest[i] = (i & 0xFF) * 0x01010101u;
    }
    auto view = [](std::vector<uint32_t>& words) {
        return PixelView{reinterpret_cast<uint8_t*>(words.data()), 4 * 256, 256, 256};
    };
    const auto variants = VariantsToCompare(kBlendWithMaskKernels);
    for (uint32_t m = 0; m < 256; ++m) {
        std::fill(mask.begin(), mask.end(), m << 16 | (255 - m));
        BlendWithMask_ref(view(plain), view(source), view(dest), view(mask));
        for (const auto& variant : variants) {
            variant.fn(view(fast), view(source), view(dest), view(mask));
            ASSERT_EQ(fast, plain) << variant.name << " mask " << m;
        }
    }
}

TEST(BlendFastPaths, TintEqualsTheReference) {
    // Black, white and odd bases for the grey weights and the tint.
    constexpr uint32_t kBases[][2] = {
        {0, 0}, {0xFFFFFF, 0xFFFFFF}, {0x4D9619, 0xFFF0C0}, {0xFFFFFF, 0x010203}, {0x808080, 0xFF00FF}};
    for (const auto& variant : VariantsToCompare(kTintKernels)) {
        CompareOverShapes(variant.name, 0, [&](int i, CaseRandom& random, std::vector<PixelView> f,
                                               std::vector<PixelView> p) {
            const int specials = static_cast<int>(std::size(kBases));
            const uint32_t grey = i < specials ? kBases[i][0] : random.next() & 0xFFFFFF;
            const uint32_t tint = i < specials ? kBases[i][1] : random.next() & 0xFFFFFF;
            SCOPED_TRACE(::testing::Message() << std::hex << "grey " << grey << " tint " << tint);
            variant.fn(f[0], TintWeightsOf(grey, tint));
            Tint_ref(p[0], TintWeightsOf(grey, tint));
        });
    }
}

}  // namespace
