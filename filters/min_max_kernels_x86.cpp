// The extremes search with SSE2 and AVX2 vectors. Per row, unsigned byte maxima
// and minima give red, green and blue at once (bytes 2, 1, 0 of each word), and
// each pixel's sum, at most 765, is formed in the low 16 bits of its word and
// compared as a signed 16-bit value; SettleRow does the rest.
#include "filters/min_max_kernels.h"
#include "pixels/vector_ops.h"

namespace {

// Each word's red + green + blue in its low 16 bits, 0 in the high ones.
template <typename V>
[[gnu::always_inline]] inline V Sums(V p) {
    const V s = Add32(And(p, Splat<V>(0x00FF00FF)), And(ShiftRight32<8>(p), Splat<V>(0xFF)));
    return Add32(And(s, Splat<V>(0xFFFF)), ShiftRight32<16>(s));
}

// The four lanes of each accumulator folded into lane 0, then read out.
RowExtremes Fold(__m128i byteMax, __m128i byteMin, __m128i sumMax, __m128i sumMin) {
    byteMax = _mm_max_epu8(byteMax, _mm_shuffle_epi32(byteMax, 0x4E));
    byteMax = _mm_max_epu8(byteMax, _mm_shuffle_epi32(byteMax, 0xB1));
    byteMin = _mm_min_epu8(byteMin, _mm_shuffle_epi32(byteMin, 0x4E));
    byteMin = _mm_min_epu8(byteMin, _mm_shuffle_epi32(byteMin, 0xB1));
    sumMax = _mm_max_epi16(sumMax, _mm_shuffle_epi32(sumMax, 0x4E));
    sumMax = _mm_max_epi16(sumMax, _mm_shuffle_epi32(sumMax, 0xB1));
    sumMin = _mm_min_epi16(sumMin, _mm_shuffle_epi32(sumMin, 0x4E));
    sumMin = _mm_min_epi16(sumMin, _mm_shuffle_epi32(sumMin, 0xB1));
    const uint32_t hi = static_cast<uint32_t>(_mm_cvtsi128_si32(byteMax));
    const uint32_t lo = static_cast<uint32_t>(_mm_cvtsi128_si32(byteMin));
    const int32_t sMax = _mm_cvtsi128_si32(sumMax) & 0xFFFF, sMin = _mm_cvtsi128_si32(sumMin) & 0xFFFF;
    return {{static_cast<int32_t>(RedOf(hi)), static_cast<int32_t>(GreenOf(hi)), static_cast<int32_t>(BlueOf(hi)), sMax},
            {static_cast<int32_t>(RedOf(lo)), static_cast<int32_t>(GreenOf(lo)), static_cast<int32_t>(BlueOf(lo)), sMin}};
}

// The two halves of each accumulator folded into one, then as above.
QVX_TARGET_AVX2 RowExtremes Fold(__m256i byteMax, __m256i byteMin, __m256i sumMax, __m256i sumMin) {
    return Fold(_mm_max_epu8(_mm256_castsi256_si128(byteMax), _mm256_extracti128_si256(byteMax, 1)),
                _mm_min_epu8(_mm256_castsi256_si128(byteMin), _mm256_extracti128_si256(byteMin, 1)),
                _mm_max_epi16(_mm256_castsi256_si128(sumMax), _mm256_extracti128_si256(sumMax, 1)),
                _mm_min_epi16(_mm256_castsi256_si128(sumMin), _mm256_extracti128_si256(sumMin, 1)));
}

// The starting values of a row: nothing seen yet.
RowExtremes Unseen() { return {{-1, -1, -1, -1}, {256, 256, 256, 766}}; }

template <typename V>
[[gnu::always_inline]] inline void FindExtremesVectors(const PixelView& picture, unsigned quantities, bool withMaxima,
                                                       MinMaxResult& result) {
    if (picture.width <= 0) return;
    MinMaxResult r = result;  // not through the caller's record: it could alias the rows
    const int32_t whole = picture.width & -kPixelsIn<V>;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint32_t* row = picture.row(y);
        RowExtremes e = Unseen();
        if (whole > 0) {
            V byteMax = Zero<V>(), byteMin = Splat<V>(-1);
            V sumMax = Zero<V>(), sumMin = Splat<V>(0x7FFF7FFF);
            for (int32_t x = 0; x < whole; x += kPixelsIn<V>) {
                const V p = Load<V>(row + x), s = Sums(p);
                byteMax = MaxUnsigned8(byteMax, p);
                byteMin = MinUnsigned8(byteMin, p);
                sumMax = Max16(sumMax, s);
                sumMin = Min16(sumMin, s);
            }
            e = Fold(byteMax, byteMin, sumMax, sumMin);
        }
        SettleRow(row, whole, picture.width, y, e, quantities, withMaxima, r);
    }
    result = r;
}

}  // namespace

void FindExtremes_sse2(const PixelView& picture, unsigned quantities, bool withMaxima, MinMaxResult& result) {
    FindExtremesVectors<__m128i>(picture, quantities, withMaxima, result);
}

QVX_TARGET_AVX2 void FindExtremes_avx2(const PixelView& picture, unsigned quantities, bool withMaxima,
                                       MinMaxResult& result) {
    FindExtremesVectors<__m256i>(picture, quantities, withMaxima, result);
}
