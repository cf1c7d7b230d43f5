// The extremes search's vector forms against the plain scan.
#include <gtest/gtest.h>

#include <cstring>

#include "filters/min_max_kernels.h"
#include "tests/fast_path_shapes.h"

namespace {

// Every selection of quantities, with and without maxima, over random pictures and
// pictures of few values, where ties are everywhere and the first pixel reaching a
// value must win; also pictures of one value, where no extreme moves.
TEST(MinMaxFastPaths, EqualThePlainScan) {
    constexpr uint32_t kBits[] = {0xFFFFFFFFu, 0x01030101u, 0x0000000Fu, 0x00000000u, 0x00FFFFFFu, 0x80808080u};
    for (const auto& variant : VariantsToCompare(kFindExtremesKernels)) {
        CompareOverShapes(variant.name, 0, [&](int i, CaseRandom& random, std::vector<PixelView> f,
                                               std::vector<PixelView> p) {
            const uint32_t bits = kBits[i % 6], fill = i % 12 == 3 ? 0x00FFFFFF : 0;
            for (const PixelView& v : {f[0], p[0]})
                for (int32_t y = 0; y < v.height; ++y)
                    for (int32_t x = 0; x < v.width; ++x) v.row(y)[x] = (v.row(y)[x] & bits) | fill;
            const unsigned quantities = random.next() % 16;
            const bool withMaxima = random.next() % 2;
            MinMaxResult fast = StartingExtremes(), plain = StartingExtremes();
            variant.fn(f[0], quantities, withMaxima, fast);
            FindExtremes_ref(f[0], quantities, withMaxima, plain);
            for (unsigned q = 0; q < 4; ++q) {
                const QuantityExtremes &a = QuantityAt(fast, q), &b = QuantityAt(plain, q);
                ASSERT_TRUE(a.max.x == b.max.x && a.max.y == b.max.y && a.max.value == b.max.value &&
                            a.min.x == b.min.x && a.min.y == b.min.y && a.min.value == b.min.value)
                    << "quantity " << q << " of " << quantities << (withMaxima ? " with maxima" : "") << ": max ("
                    << a.max.x << ", " << a.max.y << ") " << a.max.value << " against (" << b.max.x << ", " << b.max.y
                    << ") " << b.max.value << ", min (" << a.min.x << ", " << a.min.y << ") " << a.min.value
                    << " against (" << b.min.x << ", " << b.min.y << ") " << b.min.value;
            }
        });
    }
}

}  // namespace
