// The colour matrix with SSE2 and AVX2 (AVX-512 gained nothing measurable): one double lane per pixel, each
// output channel w1 x G' + w0 x R', + w2 x B', + the output offset, as the
// reference adds them, then clamped and truncated as ChannelFromDouble does
// (max(v, 0) gives 0 for NaN).
#include <immintrin.h>

#include "filters/colour_matrix_kernels.h"
#include "pixels/cpu_level.h"

namespace {

inline __m128i ChannelSse2(__m128d r, __m128d g, __m128d b, const ColourMatrix& m, int c) {
    __m128d sum = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(m.weight[c][1]), g), _mm_mul_pd(_mm_set1_pd(m.weight[c][0]), r));
    sum = _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(m.weight[c][2]), b));
    sum = _mm_add_pd(sum, _mm_set1_pd(m.outputOffset[c]));
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(sum, _mm_setzero_pd()), _mm_set1_pd(255.0)));
}

QVX_TARGET_AVX2 inline __m128i ChannelAvx2(__m256d r, __m256d g, __m256d b, const ColourMatrix& m, int c) {
    __m256d sum = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.weight[c][1]), g),
                                _mm256_mul_pd(_mm256_set1_pd(m.weight[c][0]), r));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(m.weight[c][2]), b));
    sum = _mm256_add_pd(sum, _mm256_set1_pd(m.outputOffset[c]));
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(sum, _mm256_setzero_pd()), _mm256_set1_pd(255.0)));
}

}  // namespace

void ColourMatrix_sse2(PixelView source, PixelView destination, FilterBounds bounds, const ColourMatrix& m) {
    const __m128i byte = _mm_set1_epi32(255);
    const int32_t x = ForWholeRegionVectors<2>(
        [&](const uint32_t* in, uint32_t* out) {
            const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
            const __m128d r = _mm_add_pd(_mm_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 16), byte)),
                                         _mm_set1_pd(m.inputOffset[0]));
            const __m128d g = _mm_add_pd(_mm_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 8), byte)),
                                         _mm_set1_pd(m.inputOffset[1]));
            const __m128d b = _mm_add_pd(_mm_cvtepi32_pd(_mm_and_si128(p, byte)), _mm_set1_pd(m.inputOffset[2]));
            const __m128i pixels = _mm_or_si128(
                _mm_or_si128(_mm_slli_epi32(ChannelSse2(r, g, b, m, 0), 16), _mm_slli_epi32(ChannelSse2(r, g, b, m, 1), 8)),
                ChannelSse2(r, g, b, m, 2));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pixels);
        },
        source, destination, bounds);
    FinishRegionColumns(ColourMatrix_ref, source, destination, bounds, x, m);
}

QVX_TARGET_AVX2 void ColourMatrix_avx2(PixelView source, PixelView destination, FilterBounds bounds,
                                       const ColourMatrix& m) {
    const __m128i byte = _mm_set1_epi32(255);
    const int32_t x = ForWholeRegionVectors<4>(
        [&](const uint32_t* in, uint32_t* out) QVX_TARGET_AVX2 {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const __m256d r = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 16), byte)),
                                            _mm256_set1_pd(m.inputOffset[0]));
            const __m256d g = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 8), byte)),
                                            _mm256_set1_pd(m.inputOffset[1]));
            const __m256d b = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_and_si128(p, byte)), _mm256_set1_pd(m.inputOffset[2]));
            const __m128i pixels = _mm_or_si128(
                _mm_or_si128(_mm_slli_epi32(ChannelAvx2(r, g, b, m, 0), 16), _mm_slli_epi32(ChannelAvx2(r, g, b, m, 1), 8)),
                ChannelAvx2(r, g, b, m, 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
        },
        source, destination, bounds);
    FinishRegionColumns(ColourMatrix_ref, source, destination, bounds, x, m);
}
