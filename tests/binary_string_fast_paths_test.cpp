// The byte-string pixel data's fast forms against the plain loops, both ways.
#include <gtest/gtest.h>

#include "serialise/binary_string_kernels.h"
#include "tests/fast_path_shapes.h"

namespace {

TEST(BinaryStringFastPaths, PackingAndUnpackingEqualThePlainLoops) {
    const std::vector<Shape> shapes = EquivalenceShapes();
    for (CpuLevel level : FastLevels()) {
        const auto pack = VariantAt(level, PackRGB_ref, PackRGB_words, PackRGB_avx2);
        const auto unpack = VariantAt(level, UnpackRGB_ref, UnpackRGB_words, UnpackRGB_avx2);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const Shape& s = shapes[i];
            QVX_CASE_TRACE(level, i, s);
            GuardedPicture picture(s.width, s.height, s.padding, static_cast<uint32_t>(i));
            // The bytes end with guard bytes, so that a write or read past them shows.
            const std::size_t size = 3 * static_cast<std::size_t>(s.width) * s.height;
            std::vector<uint8_t> fast(size + 8, 0x77), plain(fast);
            pack(ViewOf(picture, s), fast.data());
            PackRGB_ref(ViewOf(picture, s), plain.data());
            ASSERT_EQ(fast, plain);

            GuardedPicture fastBack(s.width, s.height, s.padding, 1000 + i),
                plainBack(s.width, s.height, s.padding, 1000 + i);
            unpack(fast.data(), ViewOf(fastBack, s));
            UnpackRGB_ref(fast.data(), ViewOf(plainBack, s));
            ASSERT_EQ(fastBack.pixels(), plainBack.pixels());
            ASSERT_TRUE(fastBack.guardsIntact());
        }
    }
}

}  // namespace
