// The colour matrix with SSE2 and AVX2 (AVX-512 gained nothing measurable): one double lane per pixel, each
// output channel w1 x G' + w0 x R', + w2 x B', + the output offset, as the
// reference adds them, then clamped and truncated as ChannelFromDouble does
// (max(v, 0) gives 0 for NaN).
#include "filters/colour_matrix_kernels.h"
#include "pixels/vector_ops.h"

namespace {

template <typename D>
[[gnu::always_inline]] inline __m128i Channel(D r, D g, D b, const ColourMatrix& m, int c) {
    D sum = Add(Multiply(Splat<D>(m.weight[c][1]), g), Multiply(Splat<D>(m.weight[c][0]), r));
    sum = Add(sum, Multiply(Splat<D>(m.weight[c][2]), b));
    sum = Add(sum, Splat<D>(m.outputOffset[c]));
    return Truncated(Min(Max(sum, Zero<D>()), Splat<D>(255.0)));
}

// D's lanes, one pixel each, are the pixels of a step.
template <typename D>
[[gnu::always_inline]] inline void ColourMatrixVectors(PixelView source, PixelView destination, FilterBounds bounds,
                                                       const ColourMatrix& m) {
    const __m128i byte = _mm_set1_epi32(255);
    const int32_t x = ForWholeRegionVectors<kLanesIn<D>>(
        [&](const uint32_t* in, uint32_t* out) QVX_INLINE_LAMBDA {
            const __m128i p = LoadOnePerLane<D>(in);
            const D r = Add(ToDoubles<D>(_mm_and_si128(_mm_srli_epi32(p, 16), byte)), Splat<D>(m.inputOffset[0]));
            const D g = Add(ToDoubles<D>(_mm_and_si128(_mm_srli_epi32(p, 8), byte)), Splat<D>(m.inputOffset[1]));
            const D b = Add(ToDoubles<D>(_mm_and_si128(p, byte)), Splat<D>(m.inputOffset[2]));
            const __m128i pixels = _mm_or_si128(
                _mm_or_si128(_mm_slli_epi32(Channel(r, g, b, m, 0), 16), _mm_slli_epi32(Channel(r, g, b, m, 1), 8)),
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
