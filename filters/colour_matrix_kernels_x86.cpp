// The colour matrix with SSE2, AVX2 and AVX-512: one double lane per pixel, each
// output channel w1 x G' + w0 x R', + w2 x B', + the output offset, as the
// reference adds them, then clamped and truncated as ChannelFromDouble does
// (max(v, 0) gives 0 for NaN).
#include "filters/colour_matrix_kernels.h"
#include "pixels/vector_ops.h"

namespace {

template <typename D>
[[gnu::always_inline]] inline WordsOf<D> Channel(D r, D g, D b, const ColourMatrix& m, int c) {
    D sum = Add(Multiply(Splat<D>(m.weight[c][1]), g), Multiply(Splat<D>(m.weight[c][0]), r));
    sum = Add(sum, Multiply(Splat<D>(m.weight[c][2]), b));
    sum = Add(sum, Splat<D>(m.outputOffset[c]));
    return Truncated(Min(Max(sum, Zero<D>()), Splat<D>(255.0)));
}

// D's lanes, one pixel each, are the pixels of a step.
template <typename D>
[[gnu::always_inline]] inline void ColourMatrixVectors(PixelView source, PixelView destination, FilterBounds bounds,
                                                       const ColourMatrix& m) {
    using W = WordsOf<D>;
    const W byte = Splat<W>(255);
    const int32_t x = ForWholeRegionVectors<kLanesIn<D>>(
        [&](const uint32_t* in, uint32_t* out) QVX_INLINE_LAMBDA {
            const W p = LoadOnePerLane<D>(in);
            const D r = Add(ToDoubles<D>(And(ShiftRight32<16>(p), byte)), Splat<D>(m.inputOffset[0]));
            const D g = Add(ToDoubles<D>(And(ShiftRight32<8>(p), byte)), Splat<D>(m.inputOffset[1]));
            const D b = Add(ToDoubles<D>(And(p, byte)), Splat<D>(m.inputOffset[2]));
            const W pixels = Or(Or(ShiftLeft32<16>(Channel(r, g, b, m, 0)), ShiftLeft32<8>(Channel(r, g, b, m, 1))),
                                Channel(r, g, b, m, 2));
            StoreOnePerLane<D>(out, pixels);
        },
        source, destination, bounds);
    FinishRegionColumns(ColourMatrix_ref, source, destination, bounds, x, m);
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
