// The colour matrix with SSE2, AVX2 and AVX-512: one double lane per pixel, each
// output channel w1 x G' + w0 x R', + w2 x B', + the output offset, as the
// reference adds them, then clamped and truncated as ChannelFromDouble does
// (max(v, 0) gives 0 for NaN).
#include "filters/colour_matrix_kernels.h"
#include "pixels/vector_rows.h"

namespace {

template <typename D>
[[gnu::always_inline]] inline WordsOf<D> Channel(D r, D g, D b, const ColourMatrix& m, int c) {
    D sum = Add(Multiply(Splat<D>(m.weight[c][1]), g), Multiply(Splat<D>(m.weight[c][0]), r));
    sum = Add(sum, Multiply(Splat<D>(m.weight[c][2]), b));
    sum = Add(sum, Splat<D>(m.outputOffset[c]));
    return ChannelsFromDoubles(sum);
}

// As many pixels as D has lanes, in the low lanes of p; their new words in the
// low lanes of the result.
template <typename D>
[[gnu::always_inline]] inline WordsOf<D> MatrixPixels(WordsOf<D> p, const ColourMatrix& m) {
    const D r = Add(ToDoubles<D>(ChannelOf<kRedShift>(p)), Splat<D>(m.inputOffset[0]));
    const D g = Add(ToDoubles<D>(ChannelOf<kGreenShift>(p)), Splat<D>(m.inputOffset[1]));
    const D b = Add(ToDoubles<D>(ChannelOf<kBlueShift>(p)), Splat<D>(m.inputOffset[2]));
    return PixelsOf(Channel(r, g, b, m, 0), Channel(r, g, b, m, 1), Channel(r, g, b, m, 2));
}

// One double lane per pixel: four pixels a step, in two double vectors with SSE2
// and one with AVX2; eight with AVX-512, which hands the columns left over to the
// AVX2 form before the reference takes the last of them. Through the caches at
// every size: its work per pixel hides the memory's, and written around the caches
// it was measured 5 % slower at 4096 x 3072.
template <typename D>
[[gnu::always_inline]] inline void ColourMatrixVectors(PixelView source, PixelView destination, FilterBounds bounds,
                                                       const ColourMatrix& m) {
    using W = WordsOf<D>;
    WalkRowsThroughCaches<sizeof(W) / sizeof(uint32_t)>(
        [&m](auto store, uint32_t* t, const uint32_t* p) QVX_INLINE_LAMBDA {
            store(t, ByLanesOf<D>(Load<W>(p), [&m](W v) QVX_INLINE_LAMBDA { return MatrixPixels<D>(v, m); }));
        },
        [&m](PixelView out, PixelView in) QVX_INLINE_LAMBDA {
            if constexpr (kLanesIn<D> > 4)
                ColourMatrixVectors<__m256d>(in, out, BoundsOf(out), m);
            else
                ColourMatrix_ref(in, out, BoundsOf(out), m);
        },
        RegionOf(destination, bounds), RegionOf(source, bounds));
}

}  // namespace

void ColourMatrix_sse2(PixelView source, PixelView destination, FilterBounds bounds, const ColourMatrix& m) {
    ColourMatrixVectors<__m128d>(source, destination, bounds, m);
}

QVX_TARGET_AVX2 void ColourMatrix_avx2(PixelView source, PixelView destination, FilterBounds bounds,
                                       const ColourMatrix& m) {
    ColourMatrixVectors<__m256d>(source, destination, bounds, m);
}

QVX_TARGET_AVX512 void ColourMatrix_avx512(PixelView source, PixelView destination, FilterBounds bounds,
                                           const ColourMatrix& m) {
    ColourMatrixVectors<__m512d>(source, destination, bounds, m);
}
