// The row walker against a plain loop: every width up to three vectors and one
// pixel, padded and bottom-up rows, a region inside a picture (nothing outside it
// written), and a target large enough to be written around the caches; then the
// region filters through their dispatchers on such a target.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "filters/colour_matrix_kernels.h"
#include "filters/lut3d_kernels.h"
#include "filters/matrix_filter_kernels.h"
#include "filters/sepia_kernels.h"
#include "pixels/filter_bounds.h"
#include "pixels/vector_rows.h"
#include "tests/fast_path_shapes.h"

namespace {

// What every walk below computes at a pixel: a mix of its two inputs that tells
// any pixel from its neighbours.
uint32_t Mixed(uint32_t a, uint32_t b) { return (a ^ (b * 2654435761u)) + 0x01020304u; }

__m128i MixedVector(__m128i a, __m128i b) {
    alignas(16) uint32_t x[4], y[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(y), b);
    for (int i = 0; i < 4; ++i) x[i] = Mixed(x[i], y[i]);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(x));
}

// The plain loop the walks are held to: target (x, y) = Mixed(a (x, y), b (x, y)).
void PlainLoop(const PixelView& target, const PixelView& a, const PixelView& b) {
    for (int32_t y = 0; y < target.height; ++y)
        for (int32_t x = 0; x < target.width; ++x) target.row(y)[x] = Mixed(a.row(y)[x], b.row(y)[x]);
}

// How a walk went: pixels done by whole vectors and by the plain form, stores
// around the caches, and vector stores to an address not on 16 bytes.
struct WalkCount {
    int64_t vectorPixels = 0, plainPixels = 0, aroundStores = 0, unalignedAround = 0;
};

// The walk of a kernel that writes its target, with SSE2 vectors of four pixels.
WalkCount WalkStoring(const PixelView& target, const PixelView& a, const PixelView& b) {
    WalkCount count;
    WalkRowsStoring<4>(
        [&count](auto store, uint32_t* t, const uint32_t* x, const uint32_t* y) {
            count.vectorPixels += 4;
            if (std::is_same_v<decltype(store), StoreAroundCaches>) {
                ++count.aroundStores;
                count.unalignedAround += reinterpret_cast<uintptr_t>(t) % 16 != 0;
            }
            store(t, MixedVector(Load<__m128i>(x), Load<__m128i>(y)));
        },
        [&count](const PixelView& t, const PixelView& x, const PixelView& y) {
            count.plainPixels += int64_t{t.width} * t.height;
            MapPixels(t, Mixed, x, y);
        },
        target, a, b);
    return count;
}

// Three pictures per shape: the target, then the inputs; the walks run on one
// set, the plain loop on the other.
struct PictureSets {
    std::vector<GuardedPicture> walked, plain;
    PictureSets(const Shape& s, uint32_t seed) {
        for (uint32_t k = 0; k < 3; ++k) {
            walked.emplace_back(s.width, s.height, s.padding, seed + k);
            plain.emplace_back(s.width, s.height, s.padding, seed + k);
        }
    }
    void expectEqual() {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(walked[k].pixels(), plain[k].pixels()) << "picture " << k;
            EXPECT_TRUE(walked[k].guardsIntact()) << "picture " << k;
        }
    }
};

// Widths 0 to 13 (three vectors of four and one pixel), one to three rows.
std::vector<Shape> SmallShapes() {
    std::vector<Shape> shapes;
    for (int32_t height = 1; height <= 3; ++height)
        for (int32_t width = 0; width <= 13; ++width)
            shapes.push_back({width, height, (width + height) % 3, (width + height) % 2 == 1});
    return shapes;
}

TEST(RowWalker, EveryWidthWalksAsThePlainLoop) {
    const std::vector<Shape> shapes = SmallShapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape& s = shapes[i];
        QVX_CASE_TRACE("the SSE2 walk", i, s);
        PictureSets sets(s, static_cast<uint32_t>(3 * i));
        auto views = [&s](std::vector<GuardedPicture>& set) {
            return std::vector<PixelView>{ViewOf(set[0], s), ViewOf(set[1], s), ViewOf(set[2], s)};
        };
        const std::vector<PixelView> w = views(sets.walked), p = views(sets.plain);
        const WalkCount count = WalkStoring(w[0], w[1], w[2]);
        PlainLoop(p[0], p[1], p[2]);
        sets.expectEqual();
        EXPECT_EQ(count.vectorPixels, int64_t{s.width / 4 * 4} * s.height);
        EXPECT_EQ(count.plainPixels, int64_t{s.width % 4} * s.height);
        EXPECT_EQ(count.aroundStores, 0);

        // The plain form alone, in place (the target as its first input).
        MapPixels(w[1], Mixed, w[1], w[2]);
        PlainLoop(p[1], p[1], p[2]);
        sets.expectEqual();
    }
}

// Regions of a 29 x 7 picture, empty ones included: only the region is written.
TEST(RowWalker, RegionsLeaveTheRestOfThePicture) {
    const FilterBounds regions[] = {{0, 0, 29, 7}, {1, 1, 28, 6}, {3, 2, 16, 5}, {5, 0, 6, 7},
                                    {0, 6, 29, 7}, {7, 3, 7, 5}, {2, 4, 9, 4},  {28, 0, 29, 1}};
    for (bool bottomUp : {false, true})
        for (const FilterBounds& r : regions) {
            SCOPED_TRACE(::testing::Message() << (bottomUp ? "bottom-up " : "") << "region " << r.left << ", "
                                              << r.top << " to " << r.right << ", " << r.bottom);
            const Shape s{29, 7, 3, bottomUp};
            PictureSets sets(s, 77);
            auto region = [&](std::vector<GuardedPicture>& set, int k) { return RegionOf(ViewOf(set[k], s), r); };
            const WalkCount count =
                WalkStoring(region(sets.walked, 0), region(sets.walked, 1), region(sets.walked, 2));
            PlainLoop(region(sets.plain, 0), region(sets.plain, 1), region(sets.plain, 2));
            sets.expectEqual();
            const int64_t pixels = r.empty() ? 0 : int64_t{r.right - r.left} * (r.bottom - r.top);
            EXPECT_EQ(count.vectorPixels + count.plainPixels, pixels);
        }
}

// Targets of 8 MB and more: every vector store around the caches lands on 16
// bytes, the columns before the first and after the last are the plain form's,
// and the pixels are the plain loop's; rows an odd number of pixels apart start
// at every pixel of a vector.
TEST(RowWalker, LargeTargetsGoAroundTheCaches) {
    const Shape shapes[] = {{2048, 1024, 0, false}, {2051, 1025, 2, true}, {1031, 2049, 1, false}};
    for (const Shape& s : shapes) {
        QVX_CASE_TRACE("the SSE2 walk", 0, s);
        PictureSets sets(s, 5);
        const WalkCount count = WalkStoring(ViewOf(sets.walked[0], s), ViewOf(sets.walked[1], s), ViewOf(sets.walked[2], s));
        PlainLoop(ViewOf(sets.plain[0], s), ViewOf(sets.plain[1], s), ViewOf(sets.plain[2], s));
        sets.expectEqual();
        EXPECT_EQ(count.aroundStores * 4, count.vectorPixels);
        EXPECT_EQ(count.unalignedAround, 0);
        EXPECT_EQ(count.vectorPixels + count.plainPixels, int64_t{s.width} * s.height);
        EXPECT_LT(count.plainPixels, int64_t{7} * s.height);  // at most three at each end of a row
    }
}

// The region filters on a region of a picture large enough to be written around
// the caches (by those that do), each through its dispatcher against its
// reference: the pixels inside, and that nothing outside the region changes.
TEST(RowWalker, RegionFiltersOnLargeTargetsMatchTheirReferences) {
    const Shape s{2051, 1030, 1, true};
    const FilterBounds bounds{3, 2, 2049, 1029};
    using Kernel = void (*)(PixelView, PixelView, FilterBounds);
    CaseRandom random(20);
    static std::vector<double> table(kLut3DElements);
    for (double& entry : table) entry = random.between(-20.0, 275.0);
    static const int32_t weights[kMatrixEntries] = {1, 2, 3, 2, 1, 2, 4, 6, 4, 2, 3, 6, 255, 6, 3,
                                                    2, 4, 6, 4, 2, 1, 2, 3, 2, 1};
    struct Case {
        const char* name;
        Kernel fast, reference;
    };
    const Case cases[] = {
        {"sepia", [](PixelView a, PixelView b, FilterBounds r) { ApplySepiaTone(a, b, r, {307, 604, 113, 20, 0, -20}); },
         [](PixelView a, PixelView b, FilterBounds r) { SepiaTone_ref(a, b, r, {307, 604, 113, 20, 0, -20}); }},
        {"colour matrix",
         [](PixelView a, PixelView b, FilterBounds r) {
             const double e[kColourMatrixEntries] = {0.9, 0.1, 0.2, 3, 0, 0.1, 0.8, 0.3, -4, 0, 0.2, 0.2, 1.1,
                                                     5, 0, 7, -9, 11, 0, 0, 0, 0, 0, 0, 1};
             ApplyColourMatrix(a, b, r, ColourMatrixOf(e));
         },
         [](PixelView a, PixelView b, FilterBounds r) {
             const double e[kColourMatrixEntries] = {0.9, 0.1, 0.2, 3, 0, 0.1, 0.8, 0.3, -4, 0, 0.2, 0.2, 1.1,
                                                     5, 0, 7, -9, 11, 0, 0, 0, 0, 0, 0, 1};
             ColourMatrix_ref(a, b, r, ColourMatrixOf(e));
         }},
        {"3D lookup", [](PixelView a, PixelView b, FilterBounds r) { MapThroughLut3D(a, b, r, table.data()); },
         [](PixelView a, PixelView b, FilterBounds r) { MapThroughLut3D_ref(a, b, r, table.data()); }},
        {"matrix filter",
         [](PixelView a, PixelView b, FilterBounds r) {
             ApplyMatrixFilter(a, b, r, {weights, -3, 1.0 / 17, true, true, true});
         },
         [](PixelView a, PixelView b, FilterBounds r) {
             MatrixFilter_ref(a, b, r, {weights, -3, 1.0 / 17, true, true, true});
         }},
    };
    GuardedPicture source(s.width, s.height, s.padding, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedPicture fast(s.width, s.height, s.padding, 2), plain(s.width, s.height, s.padding, 2);
        c.fast(ViewOf(source, s), ViewOf(fast, s), bounds);
        c.reference(ViewOf(source, s), ViewOf(plain, s), bounds);
        EXPECT_EQ(fast.pixels(), plain.pixels());
        EXPECT_TRUE(fast.guardsIntact());
    }
}

}  // namespace
