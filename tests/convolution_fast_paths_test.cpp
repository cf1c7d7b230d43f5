// The convolution passes' vector variants against their references: random
// pictures, tap counts from 2 to the most, taps that reach the clamps or are not
// finite, every selection of channels, padded and bottom-up views. Taps that are
// whole weights over a power of two also go through the integer variants, and the
// choice of those is checked at its edges.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "filters/convolution_kernels.h"
#include "tests/filter_fast_paths.h"

namespace {

// Each pass: the reference, what the handler calls (it picks the integer form for
// taps that allow it), and the tables' variants.
struct PassVariants {
    const char* name;
    ConvolvePass* reference;
    ConvolvePass* dispatcher;
    std::vector<KernelVariant<ConvolvePass>> variants;
    std::vector<KernelVariant<IntegerPass>> integerVariants;
};

std::vector<PassVariants> Passes() {
    return {{"rows", ConvolveRows_ref, ConvolveRows, VariantsToCompare(kConvolveRowsKernels),
             VariantsToCompare(kConvolveRowsIntegerKernels)},
            {"columns", ConvolveColumns_ref, ConvolveColumns, VariantsToCompare(kConvolveColumnsKernels),
             VariantsToCompare(kConvolveColumnsIntegerKernels)}};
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

// Taps that are whole weights K over 2^S: every tenth case a named set, the others
// random K within +-32767 over random S, drawn in turn so that sums mostly stay
// inside 0..255, clamp at either end, or shift away to nothing (S above 31).
std::vector<double> RandomIntegerTaps(uint32_t index, CaseRandom& random) {
    static const std::vector<std::vector<double>> kNamed = {
        {0.0625, 0.25, 0.375, 0.25, 0.0625},
        {-1.0, 0.0, 1.0},
        {0.25, 0.25, 0.25, 0.25},
        {32767.0, -32767.0, 32767.0},
        {-0.0, 1.0, -0.0},
        {std::ldexp(32767.0, -62), std::ldexp(-32767.0, -62)},
        {std::ldexp(32767.0, -31), std::ldexp(32767.0, -31), std::ldexp(32767.0, -31)},
        {-0.5, 2.5, -0.5, 0.0, 0.125, 0.375},
    };
    if (index % 10 == 0) return kNamed[index / 10 % kNamed.size()];
    const int32_t count = random.between(2, kMaxTaps);
    int32_t shift, most;
    switch (index % 4) {
        case 0: shift = random.between(6, 14), most = 2 * (1 << shift) / count; break;  // about 255 at most
        case 1: shift = random.between(0, 62), most = 32767; break;
        case 2: shift = random.between(0, 3), most = 4; break;
        default: shift = random.between(31, 62), most = 32767; break;
    }
    std::vector<double> taps(static_cast<std::size_t>(count));
    for (double& t : taps) t = std::ldexp(random.between(index % 4 == 0 ? -most / 4 : -most, most), -shift);
    return taps;
}

// Runs every variant of both passes over `cases` random cases and compares each
// with its reference: the double variants always, the integer ones wherever
// IntegerTapsOf accepts the case's taps (and `integerTaps` says it must). With
// `extremeBytes` most of the input's bytes are 0 or 255, so that sums often reach
// the most the taps allow either way.
template <typename TapsOf>
void ExpectVariantsMatch(uint32_t cases, TapsOf tapsOf, bool integerTaps, bool extremeBytes = false) {
    const std::vector<PassVariants> passes = Passes();
    for (uint32_t index = 0; index < cases; ++index) {
        SCOPED_TRACE(testing::Message() << "case " << index);
        CaseRandom random(index);
        CaseShape shape = ShapeOfCase(index, random);
        if (index >= 201) shape.height = random.between(20, 60);
        if (index >= 300) shape.width = random.between(500, 1200);  // rows longer than a chunk of the wide paths
        // Whole vectors of a multiple of 256 pixels a row, whose widened planes the
        // wide column pass spaces apart.
        if (index >= 310) shape.width = 256 * random.between(1, 4) + random.between(0, 7);
        const std::vector<double> taps = tapsOf(index, random);
        const int32_t count = static_cast<int32_t>(taps.size());
        const uint32_t channels = random.next() % 16;  // the bit above the three is ignored
        IntegerTaps integer;
        const bool accepted = IntegerTapsOf(taps.data(), count, integer);
        if (integerTaps) {
            ASSERT_TRUE(accepted);
        }
        GuardedPicture in(shape.width, shape.height, shape.padding, 3 * index + 1);
        if (extremeBytes)
            for (int32_t y = 0; y < shape.height; ++y)
                for (int32_t x = 0; x < shape.width; ++x) {
                    uint32_t& word = in.view().row(y)[x];
                    for (int32_t byte = 0; byte < 4; ++byte) {
                        const uint32_t value = (word >> (8 * byte)) & 255;
                        const uint32_t extreme = value < 96 ? 0 : value >= 160 ? 255 : value;
                        word = (word & ~(255u << (8 * byte))) | extreme << (8 * byte);
                    }
                }
        for (const PassVariants& pass : passes) {
            SCOPED_TRACE(pass.name);
            std::vector<std::pair<const char*, std::function<void(const PixelView&, const PixelView&)>>> runs;
            runs.emplace_back("dispatcher", [&](const PixelView& i, const PixelView& o) {
                pass.dispatcher(i, o, taps.data(), count, channels);
            });
            for (const auto& variant : pass.variants)
                runs.emplace_back(variant.name, [&, variant](const PixelView& i, const PixelView& o) {
                    variant.fn(i, o, taps.data(), count, channels);
                });
            if (accepted)
                for (const auto& variant : pass.integerVariants)
                    runs.emplace_back(variant.name, [&, variant](const PixelView& i, const PixelView& o) {
                        variant.fn(i, o, integer, channels);
                    });
            GuardedPicture expected(shape.width, shape.height, shape.padding, 3 * index + 2);
            pass.reference(ViewOfCase(in, shape), ViewOfCase(expected, shape), taps.data(), count, channels);
            for (const auto& run : runs) {
                SCOPED_TRACE(run.first);
                GuardedPicture actual(shape.width, shape.height, shape.padding, 3 * index + 2);
                run.second(ViewOfCase(in, shape), ViewOfCase(actual, shape));
                ASSERT_EQ(actual.pixels(), expected.pixels());
                ASSERT_TRUE(actual.guardsIntact());
                ASSERT_TRUE(in.guardsIntact());
            }
        }
    }
}

TEST(ConvolutionFastPaths, MatchTheReference) { ExpectVariantsMatch(320, RandomTaps, false); }

// Every tap count with three kinds of taps, so that each form the wide variants
// choose by the taps (by count, and by whether 255 x the sum of the taps' magnitudes
// stays below 2^30) meets pictures large enough for it: ordinary taps; taps of
// either sign just inside that bound, whose sums reach far past the clamps; and
// finite taps past it, by up to 2^24 times.
std::vector<double> TapsOfEveryForm(uint32_t index, CaseRandom& random) {
    const int32_t count = 2 + static_cast<int32_t>(index % (kMaxTaps - 1));
    const uint32_t kind = index / (kMaxTaps - 1) % 3;
    const double bound = std::ldexp(1.0, 30) / 255 / count;
    std::vector<double> taps(static_cast<std::size_t>(count));
    for (double& t : taps) {
        const double sign = random.next() % 2 ? 1.0 : -1.0;
        t = kind == 0   ? random.between(-0.5, 1.0)
            : kind == 1 ? sign * bound * 0.999
                        : sign * std::ldexp(bound, random.between(1, 24));
    }
    return taps;
}

TEST(ConvolutionFastPaths, EveryFormOfTheTapsMatchesTheReference) { ExpectVariantsMatch(320, TapsOfEveryForm, false); }

TEST(ConvolutionFastPaths, IntegerFormsMatchTheReference) { ExpectVariantsMatch(320, RandomIntegerTaps, true); }

// Whole weights at the edges of byteWeights (the 16-bit sums of the AVX-512
// integer passes), over 2^5 .. 2^9, in turn: the positive ones summing to 128
// (taken) or 129 (not), or the negative ones to -128 (taken) or -129 (not), those
// of the other sign summing to 0 .. 127; every eighth case instead a weight of 128,
// which is no signed byte, beside one negative weight. Mostly 3 to 5 taps, so that
// the extreme bytes often line up with the weights' signs.
std::vector<double> TapsAtTheByteEdges(uint32_t index, CaseRandom& random) {
    const int32_t count = index % 5 == 0 ? random.between(6, kMaxTaps) : random.between(3, 5);
    const int32_t sign = index % 4 < 2 ? 1 : -1;  // of the weights whose sum is at the edge
    const int32_t edge = index % 2 ? 129 : 128;
    const int32_t atEdge = random.between(2, count - 1);  // taps 0 .. atEdge - 1 of that sign
    std::vector<int32_t> weights(static_cast<std::size_t>(count), 0);
    // `total` over taps first .. first + taps - 1 with sign s, each within a signed byte.
    const auto spread = [&](int32_t total, int32_t first, int32_t taps, int32_t s) {
        for (int32_t left = total; left > 0;) {
            int32_t& weight = weights[static_cast<std::size_t>(first + random.between(0, taps - 1))];
            const int32_t add = std::min({left, (s > 0 ? 127 : 128) - s * weight, random.between(1, 64)});
            weight += s * add;
            left -= add;
        }
    };
    // Tap 0 odd, so that no smaller power of two makes the weights whole.
    weights[0] = sign * (2 * random.between(1, 50) + 1);  // 3 .. 101: the rest fits one tap
    spread(edge - sign * weights[0], 1, atEdge - 1, sign);
    spread(random.between(0, 127), atEdge, count - atEdge, -sign);
    if (index % 8 == 4) {
        std::fill(weights.begin(), weights.end(), 0);
        weights[0] = 128;
        weights[1] = -(2 * random.between(0, 63) + 1);
    }
    const int32_t shift = random.between(5, 9);
    std::vector<double> taps;
    for (int32_t weight : weights) taps.push_back(std::ldexp(weight, -shift));
    return taps;
}

TEST(ConvolutionFastPaths, IntegerFormsMatchTheReferenceAtTheByteEdges) {
    ExpectVariantsMatch(320, TapsAtTheByteEdges, true, true);
}

// Which taps take the integer forms, as what weights and shift, and which of those
// have byteWeights.
TEST(ConvolutionFastPaths, IntegerTapsAreChosenAtTheirEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> taps;
        bool accepted;
        int32_t shift;
        std::vector<int16_t> weights;
        bool byteWeights;
    };
    const auto over128 = [](std::vector<double> weights) {
        for (double& w : weights) w /= 128;
        return weights;
    };
    const Case cases[] = {
        {{0.0625, 0.25, 0.375, 0.25, 0.0625}, true, 4, {1, 4, 6, 4, 1}, true},
        {{32767.0, -32767.0}, true, 0, {32767, -32767}, false},
        {{32768.0, 0.0}, false, 0, {}, false},
        {{0.0, -32768.0}, false, 0, {}, false},
        {{1.5, 0.75, -0.0}, true, 2, {6, 3, 0}, true},
        {{0.5, 32767.0}, false, 0, {}, false},  // 0.5 needs weights doubled
        {{0.1, 0.5}, false, 0, {}, false},
        {{1.0 / 3, 1.0 / 3, 1.0 / 3}, false, 0, {}, false},
        {{nan, 1.0}, false, 0, {}, false},
        {{1.0, infinity}, false, 0, {}, false},
        {{-infinity, 1.0}, false, 0, {}, false},
        {{1e300, 0.0}, false, 0, {}, false},
        {{std::ldexp(32767.0, -62), 0.0}, true, 31, {32767, 0}, false},  // the shift is capped
        {{std::ldexp(1.0, -30), 0.0}, true, 30, {1, 0}, true},
        {{std::ldexp(1.0, -63), 0.0}, false, 0, {}, false},
        {{std::ldexp(1.0, -62), std::ldexp(1.0, -1)}, false, 0, {}, false},  // 2^61 as a weight
        {{0.0, -0.0}, true, 0, {0, 0}, true},
        {std::vector<double>(kMaxTaps, -0.25), true, 2, std::vector<int16_t>(kMaxTaps, -1), true},
        // The edges of byteWeights: 255 x 128 is within 16 bits either way, 255 x 129 is
        // not; a byte holds 127 and -128.
        {over128({127, 1}), true, 7, {127, 1}, true},
        {over128({127, 2}), true, 7, {127, 2}, false},
        {over128({63, -128, 65}), true, 7, {63, -128, 65}, true},
        {over128({63, -128, 66}), true, 7, {63, -128, 66}, false},
        {over128({-127, 1, -1}), true, 7, {-127, 1, -1}, true},
        {over128({-127, 1, -2}), true, 7, {-127, 1, -2}, false},
        {over128({-128, -1}), true, 7, {-128, -1}, false},
        {{128.0, -1.0}, true, 0, {128, -1}, false},  // the sum within, the weight not
        {{-129.0, 1.0}, true, 0, {-129, 1}, false},
        {{std::ldexp(-1.0, -31), std::ldexp(1.0, -24)}, true, 31, {-1, 128}, false},
        {std::vector<double>(kMaxTaps, 6.0), true, 0, std::vector<int16_t>(kMaxTaps, 6), true},  // 120
        {std::vector<double>(kMaxTaps, -7.0), true, 0, std::vector<int16_t>(kMaxTaps, -7), false},  // -140
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first tap " << c.taps[0] << ", " << c.taps.size() << " taps");
        IntegerTaps integer;
        const int32_t count = static_cast<int32_t>(c.taps.size());
        ASSERT_EQ(IntegerTapsOf(c.taps.data(), count, integer), c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(integer.taps, c.taps.data());
        EXPECT_EQ(integer.count, count);
        EXPECT_EQ(integer.shift, c.shift);
        EXPECT_EQ(std::vector<int16_t>(integer.weights, integer.weights + count), c.weights);
        EXPECT_EQ(std::vector<int16_t>(integer.weights + count, integer.weights + kMaxTaps + 1),
                  std::vector<int16_t>(kMaxTaps + 1 - count, 0));
        EXPECT_EQ(integer.byteWeights, c.byteWeights);
    }
}

// The passes in bands give the whole passes' pixels: bands of one row to more than
// the picture holds, every count, pictures walked either way, the source as its
// own destination, and a picture with no columns. The intermediate's initial
// content differs row by row, as a host's may.
TEST(ConvolutionKernelPasses, BandsGiveTheWholePassesPixels) {
    struct Case {
        int32_t width, height, count, band;
    };
    const Case cases[] = {{9, 8, 3, 1},   {9, 8, 5, 1},    {9, 8, 4, 2},    {40, 30, 5, 3},  {40, 30, 2, 16},
                          {7, 45, 20, 1}, {7, 45, 20, 16}, {3, 40, 7, 4},   {1, 30, 3, 2},   {33, 26, 5, 21},
                          {33, 26, 5, 22}, {33, 26, 5, 23}, {64, 50, 6, 0}, {70, 24, 11, 5}, {5, 5, 3, 1},
                          // no columns, and more rows than a band of the default size holds
                          {0, 140000, 5, 0}};
    for (uint32_t index = 0; index < std::size(cases) * 4; ++index) {
        const Case& c = cases[index / 4];
        const bool bottomUp = index % 2 == 1, inPlace = index % 4 == 3;
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.count << " taps, bands of "
                                        << c.band << (bottomUp ? ", bottom up" : "") << (inPlace ? ", in place" : ""));
        CaseRandom random(index);
        std::vector<double> horizontal(c.count), vertical(c.count);
        for (double& t : horizontal) t = random.between(-0.3, 0.8);
        for (double& t : vertical) t = random.between(-0.3, 0.8);
        const uint32_t channels = random.next() % 8;
        auto viewOf = [&](GuardedPicture& p) { return bottomUp ? p.bottomUpView() : p.view(); };
        GuardedPicture source(c.width, c.height, 1, index), expected(c.width, c.height, 2, 1000 + index),
            expectedBetween(c.width, c.height, 0, 2000 + index);
        ConvolveRows_ref(viewOf(source), viewOf(expectedBetween), horizontal.data(), c.count, channels);
        ConvolveColumns_ref(viewOf(expectedBetween), viewOf(expected), vertical.data(), c.count, channels);
        GuardedPicture actual(c.width, c.height, 2, inPlace ? index : 1000 + index),
            between(c.width, c.height, 0, 2000 + index);
        const PixelView in = inPlace ? viewOf(actual) : viewOf(source);
        ConvolveSeparable(in, viewOf(between), viewOf(actual), horizontal.data(), vertical.data(), c.count, channels,
                          c.band);
        if (inPlace) {
            // The reference passes over a copy: the result depends on the source alone.
            GuardedPicture copy(c.width, c.height, 2, index), copyBetween(c.width, c.height, 0, 2000 + index);
            ConvolveRows_ref(viewOf(copy), viewOf(copyBetween), horizontal.data(), c.count, channels);
            ConvolveColumns_ref(viewOf(copyBetween), viewOf(copy), vertical.data(), c.count, channels);
            ASSERT_EQ(actual.pixels(), copy.pixels());
        } else {
            ASSERT_EQ(actual.pixels(), expected.pixels());
        }
        ASSERT_TRUE(actual.guardsIntact());
        ASSERT_TRUE(between.guardsIntact());
        ASSERT_TRUE(source.guardsIntact());
    }
}

// The fused passes against the two whole reference passes, wherever the processor
// runs AVX-512: every count, widths about the strip's (256) and the centre range's
// edges (the rows pass writing 8 columns or fewer, a last strip of side columns
// only), heights with no row for the columns pass, every selection of channels,
// taps that reach either clamp or are not finite, bottom-up and padded views, and
// the source as the destination. Where the fused form does not apply
// it must say so and write nothing.
TEST(ConvolutionKernelPasses, FusedPassesGiveTheWholePassesPixels) {
    if (DetectedCpuLevel() < CpuLevel::Avx512) GTEST_SKIP() << "no AVX-512 here";
    struct Case {
        int32_t width, height, count;
    };
    const Case cases[] = {{260, 9, 2},   {253, 12, 3},  {256, 14, 4},  {259, 13, 5},  {37, 40, 20},  {36, 40, 20},
                          {265, 33, 20}, {264, 10, 6},  {263, 24, 7},  {30, 16, 8},   {31, 30, 9},   {40, 29, 10},
                          {270, 31, 11}, {50, 17, 12},  {519, 20, 13}, {61, 22, 14},  {44, 23, 15},  {280, 25, 16},
                          {56, 26, 17},  {60, 29, 18},  {69, 30, 19},  {7, 20, 3},    {13, 6, 3},    {10, 40, 2},
                          {100, 3, 3},   {100, 4, 3},   {100, 5, 3},   {100, 14, 10}, {100, 19, 13}, {300, 2, 2},
                          // several bands of rows across several strips, a picture
                          // large enough to be fetched from further ahead, and one so
                          // wide that its strips share one ring
                          {600, 50, 5},  {520, 37, 7},  {1100, 960, 3}, {60000, 24, 3}};
    int32_t fused = 0;
    for (uint32_t index = 0; index < std::size(cases) * 8; ++index) {
        const Case& c = cases[index / 8];
        const uint32_t channels = index % 8;
        const bool bottomUp = index % 3 == 1, inPlace = index % 8 == 5;
        const int32_t padding = index % 4 == 2 ? 3 : 0;
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.count << " taps, channels "
                                        << channels << (bottomUp ? ", bottom up" : "") << (inPlace ? ", in place" : ""));
        CaseRandom random(index);
        // Taps near a sum of one, ones that reach both clamps, and some not finite.
        std::vector<double> horizontal(c.count), vertical(c.count);
        static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(), 1e300, -1e300, -0.0};
        for (std::vector<double>* taps : {&horizontal, &vertical})
            for (double& t : *taps)
                switch (index / 2 % 4) {
                    case 0: t = 1.0 / c.count + random.between(-0.05, 0.05); break;
                    case 1: t = random.between(-3.0, 4.0); break;
                    case 2: t = random.next() % 5 == 0 ? kSpecial[random.next() % 6] : random.between(-1.0, 2.0); break;
                    default: t = random.between(-0.4, 0.9); break;
                }
        auto viewOf = [&](GuardedPicture& p) { return bottomUp ? p.bottomUpView() : p.view(); };
        GuardedPicture source(c.width, c.height, padding, index), expected(c.width, c.height, padding, 1000 + index),
            expectedBetween(c.width, c.height, padding, 2000 + index);
        GuardedPicture copy(c.width, c.height, padding, index);
        ConvolveRows_ref(viewOf(copy), viewOf(expectedBetween), horizontal.data(), c.count,
                         channels);
        ConvolveColumns_ref(viewOf(expectedBetween), viewOf(inPlace ? copy : expected),
                            vertical.data(), c.count, channels);
        GuardedPicture actual(c.width, c.height, padding, inPlace ? index : 1000 + index),
            between(c.width, c.height, padding, 2000 + index);
        const std::vector<uint32_t> before = actual.pixels();
        const PixelView in = inPlace ? viewOf(actual) : viewOf(source);
        const bool done = ConvolveSeparable_avx512(in, viewOf(between), viewOf(actual),
                                                   horizontal.data(), vertical.data(), c.count, channels);
        const int32_t half = c.count / 2;
        const bool applies = !inPlace && c.width - 3 * half + 1 >= 8 && half <= c.height - 2 * half;
        ASSERT_EQ(done, applies);
        fused += done;
        if (done)
            ASSERT_EQ(actual.pixels(), (inPlace ? copy : expected).pixels());
        else
            ASSERT_EQ(actual.pixels(), before);
        ASSERT_TRUE(actual.guardsIntact());
        ASSERT_TRUE(between.guardsIntact());
        ASSERT_TRUE(source.guardsIntact());
        EXPECT_EQ(between.pixels(), GuardedPicture(c.width, c.height, padding, 2000 + index).pixels());
    }
    EXPECT_GT(fused, 100);
}

}  // namespace
