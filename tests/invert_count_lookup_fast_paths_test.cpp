// Inversion, colour counting, the channel histograms and recombination: the fast
// forms against the plain ones.
#include <gtest/gtest.h>

#include "colour/invert_count_lookup_kernels.h"
#include "tests/fast_path_shapes.h"

namespace {

TEST(InvertCountLookupFastPaths, InvertingARectangleEqualsTheReference) {
    for (const auto& variant : VariantsToCompare(kInvertRectKernels)) {
        CompareOverShapes(variant.name, 0, [&](int i, CaseRandom& random, std::vector<PixelView> f,
                                               std::vector<PixelView> p) {
            // The whole picture first, then rectangles anywhere in it, empty ones included.
            const int32_t w = f[0].width, h = f[0].height;
            PixelRect rect{0, 0, w, h};
            if (i % 4 != 0) {
                rect.x0 = random.between(0, w);
                rect.x1 = random.between(rect.x0, w);
                rect.y0 = random.between(0, h);
                rect.y1 = random.between(rect.y0, h);
            }
            variant.fn(f[0], rect);
            InvertRect_ref(p[0], rect);
        });
    }
}

// Rows with no gap between them may be inverted as one run: bands of whole rows of
// pictures without padding, walked either way, from every row (and so from many
// pixels of a cache line), one row, several and none.
TEST(InvertCountLookupFastPaths, InvertingWholeRowsEqualsTheReference) {
    constexpr int32_t kRows = 9;
    std::vector<Shape> shapes;
    for (int32_t width : {1, 3, 5, 15, 16, 17, 33, 67})
        for (bool bottomUp : {false, true}) shapes.push_back({width, kRows, 0, bottomUp});
    for (const auto& variant : VariantsToCompare(kInvertRectKernels)) {
        CompareOverShapes(variant.name, 0, [&](int, CaseRandom& random, std::vector<PixelView> f,
                                               std::vector<PixelView> p) {
            for (int32_t y0 = 0; y0 < kRows; ++y0) {
                const PixelRect rect{0, y0, f[0].width, random.between(y0, kRows)};
                variant.fn(f[0], rect);
                InvertRect_ref(p[0], rect);
            }
        }, shapes);
    }
}

TEST(InvertCountLookupFastPaths, CombiningChannelsEqualsTheReference) {
    CompareThreeInputVariantsOverShapes(kCombineChannelsKernels);
}

// Pictures of few colours, so that a colour occurs often and the histograms'
// bins repeat: the words keep only the bits of one of these.
constexpr uint32_t kFewColours[] = {0xFFFFFFFFu, 0x03010307u, 0x00000000u, 0xFF000001u};

void KeepBits(const PixelView& view, uint32_t bits) {
    for (int32_t y = 0; y < view.height; ++y)
        for (int32_t x = 0; x < view.width; ++x) view.row(y)[x] &= bits;
}

TEST(InvertCountLookupFastPaths, CountingAColourEqualsTheReference) {
    for (const auto& variant : VariantsToCompare(kCountColorKernels)) {
        CompareOverShapes(variant.name, 0, [&](int i, CaseRandom& random, std::vector<PixelView> f,
                                               std::vector<PixelView> p) {
            for (const PixelView& v : {f[0], p[0]}) KeepBits(v, kFewColours[i % 4]);
            // A colour present in the picture, one with its top byte set (matching
            // nothing), and a random one.
            const uint32_t colours[] = {f[0].row(0)[random.between(0, f[0].width - 1)] & 0xFFFFFF,
                                        0x01000000u | (f[0].row(0)[0] & 0xFFFFFF), random.next() & 0xFFFFFF};
            for (uint32_t colour : colours)
                ASSERT_EQ(variant.fn(f[0], colour), CountColor_ref(f[0], colour)) << std::hex << "colour " << colour;
        });
    }
}

// Every form, on either maker's processors, adds onto counters that start
// anywhere, near the wrap too; over every shape (the paired form too, which the
// dispatch takes only for large pictures), and pictures of one colour with more
// pixels than a 16-bit count holds (the narrow form must add up before one wraps).
TEST(InvertCountLookupFastPaths, HistogramsEqualTheReference) {
    std::vector<Shape> shapes = EquivalenceShapes();
    for (Shape s : {Shape{403, 400, 1, true}, Shape{1024, 128, 0, false}, Shape{363, 361, 3, false},
                    Shape{512, 256, 2, true}, Shape{65537, 1, 0, false}, Shape{300, 437, 0, true}})
        shapes.push_back(s);
    for (const auto& form : VariantsToCompare(kCountChannelsKernels))
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const Shape& s = shapes[i];
            QVX_CASE_TRACE(form.name, i, s);
            GuardedPicture picture(s.width, s.height, s.padding, static_cast<uint32_t>(i));
            const PixelView view = ViewOf(picture, s);
            KeepBits(view, s.width * s.height > 65535 && i % 2 ? 0 : kFewColours[i % 4]);
            CaseRandom random(static_cast<uint32_t>(i));
            uint32_t fast[3][256], plain[3][256];
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < 256; ++v)
                    fast[c][v] = plain[c][v] = i % 2 ? 0xFFFFFFFFu - random.next() % 8 : random.next();
            ASSERT_EQ(form.fn(view, fast[0], fast[1], fast[2]), CountChannels_ref(view, plain[0], plain[1], plain[2]));
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < 256; ++v) ASSERT_EQ(fast[c][v], plain[c][v]) << "channel " << c << " value " << v;
        }
}

// The paired form pays only from kChannelPairPixels on: smaller pictures take the
// reference where it is the choice; any other choice serves every size. Calls
// run the row for this processor's choice.
TEST(InvertCountLookupFastPaths, HistogramsPairOnlyLargePictures) {
    for (const KernelVariant<CountChannelsKernel>& chosen : kCountChannelsKernels) {
        SCOPED_TRACE(chosen.name);
        const bool paired = chosen.fn == CountChannels_pairs;
        EXPECT_EQ(&CountChannelsVariantFor(kChannelPairPixels, chosen), &chosen);
        EXPECT_EQ(&CountChannelsVariantFor(int64_t{1} << 40, chosen), &chosen);
        for (int64_t pixels : {int64_t{0}, int64_t{1}, kChannelPairPixels - 1})
            EXPECT_EQ(&CountChannelsVariantFor(pixels, chosen), paired ? &kCountChannelsKernels[0] : &chosen) << pixels;
    }
    EXPECT_EQ(&CountChannelsVariantFor(kChannelPairPixels), &ChosenVariant<kCountChannelsKernels>());
}

}  // namespace
