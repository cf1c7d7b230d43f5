// The byte-string pixel data's fast forms against the plain loops, both ways.
#include <gtest/gtest.h>

#include "serialise/binary_string_kernels.h"
#include "tests/fast_path_shapes.h"

namespace {

TEST(BinaryStringFastPaths, PackingAndUnpackingEqualThePlainLoops) {
    // With large pictures, which the unpacking writes around the caches.
    const std::vector<Shape> shapes = ShapesWithLargeTargets();
    const auto packs = VariantsToCompare(kPackRGBKernels);
    const auto unpacks = VariantsToCompare(kUnpackRGBKernels);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape& s = shapes[i];
        GuardedPicture picture(s.width, s.height, s.padding, static_cast<uint32_t>(i));
        // The bytes end with guard bytes, so that a write or read past them shows.
        const std::size_t size = 3 * static_cast<std::size_t>(s.width) * s.height;
        std::vector<uint8_t> plain(size + 8, 0x77);
        PackRGB_ref(ViewOf(picture, s), plain.data());
        for (const auto& pack : packs) {
            QVX_CASE_TRACE(pack.name, i, s);
            std::vector<uint8_t> fast(size + 8, 0x77);
            pack.fn(ViewOf(picture, s), fast.data());
            ASSERT_EQ(fast, plain);
        }

        GuardedPicture plainBack(s.width, s.height, s.padding, 1000 + i);
        UnpackRGB_ref(plain.data(), ViewOf(plainBack, s));
        for (const auto& unpack : unpacks) {
            QVX_CASE_TRACE(unpack.name, i, s);
            GuardedPicture fastBack(s.width, s.height, s.padding, 1000 + i);
            unpack.fn(plain.data(), ViewOf(fastBack, s));
            ASSERT_EQ(fastBack.pixels(), plainBack.pixels());
            ASSERT_TRUE(fastBack.guardsIntact());
        }
    }
}

}  // namespace
