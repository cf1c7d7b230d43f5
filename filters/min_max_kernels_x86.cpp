// The extremes search with SSE2 and AVX2 vectors. Per row, unsigned byte maxima
// and minima give red, green and blue at once (bytes 2, 1, 0 of each word), and
// each pixel's sum, at most 765, is formed in the low 16 bits of its word and
// compared as a signed 16-bit value; SettleRow does the rest.
#include <immintrin.h>

#include "filters/min_max_kernels.h"
#include "pixels/cpu_level.h"

namespace {

// Each word's red + green + blue in its low 16 bits, 0 in the high ones.
inline __m128i Sums(__m128i p) {
    const __m128i s = _mm_add_epi32(_mm_and_si128(p, _mm_set1_epi32(0x00FF00FF)),
                                    _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xFF)));
    return _mm_add_epi32(_mm_and_si128(s, _mm_set1_epi32(0xFFFF)), _mm_srli_epi32(s, 16));
}

QVX_TARGET_AVX2 inline __m256i Sums(__m256i p) {
    const __m256i s = _mm256_add_epi32(_mm256_and_si256(p, _mm256_set1_epi32(0x00FF00FF)),
                                       _mm256_and_si256(_mm256_srli_epi32(p, 8), _mm256_set1_epi32(0xFF)));
    return _mm256_add_epi32(_mm256_and_si256(s, _mm256_set1_epi32(0xFFFF)), _mm256_srli_epi32(s, 16));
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
    return {{static_cast<int32_t>(hi >> 16 & 0xFF), static_cast<int32_t>(hi >> 8 & 0xFF),
             static_cast<int32_t>(hi & 0xFF), sMax},
            {static_cast<int32_t>(lo >> 16 & 0xFF), static_cast<int32_t>(lo >> 8 & 0xFF),
             static_cast<int32_t>(lo & 0xFF), sMin}};
}

// The starting values of a row: nothing seen yet.
RowExtremes Unseen() { return {{-1, -1, -1, -1}, {256, 256, 256, 766}}; }

}  // namespace

void FindExtremes_sse2(const PixelView& picture, unsigned quantities, bool withMaxima, MinMaxResult& result) {
    if (picture.width <= 0) return;
    MinMaxResult r = result;  // not through the caller's record: it could alias the rows
    const int32_t whole = picture.width & -4;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint32_t* row = picture.row(y);
        RowExtremes e = Unseen();
        if (whole > 0) {
            __m128i byteMax = _mm_setzero_si128(), byteMin = _mm_set1_epi8(-1);
            __m128i sumMax = _mm_setzero_si128(), sumMin = _mm_set1_epi16(0x7FFF);
            for (int32_t x = 0; x < whole; x += 4) {
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), s = Sums(p);
                byteMax = _mm_max_epu8(byteMax, p);
                byteMin = _mm_min_epu8(byteMin, p);
                sumMax = _mm_max_epi16(sumMax, s);
                sumMin = _mm_min_epi16(sumMin, s);
            }
            e = Fold(byteMax, byteMin, sumMax, sumMin);
        }
        SettleRow(row, whole, picture.width, y, e, quantities, withMaxima, r);
    }
    result = r;
}

QVX_TARGET_AVX2 void FindExtremes_avx2(const PixelView& picture, unsigned quantities, bool withMaxima,
                                       MinMaxResult& result) {
    if (picture.width <= 0) return;
    MinMaxResult r = result;
    const int32_t whole = picture.width & -8;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint32_t* row = picture.row(y);
        RowExtremes e = Unseen();
        if (whole > 0) {
            __m256i byteMax = _mm256_setzero_si256(), byteMin = _mm256_set1_epi8(-1);
            __m256i sumMax = _mm256_setzero_si256(), sumMin = _mm256_set1_epi16(0x7FFF);
            for (int32_t x = 0; x < whole; x += 8) {
                const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)), s = Sums(p);
                byteMax = _mm256_max_epu8(byteMax, p);
                byteMin = _mm256_min_epu8(byteMin, p);
                sumMax = _mm256_max_epi16(sumMax, s);
                sumMin = _mm256_min_epi16(sumMin, s);
            }
            e = Fold(_mm_max_epu8(_mm256_castsi256_si128(byteMax), _mm256_extracti128_si256(byteMax, 1)),
                     _mm_min_epu8(_mm256_castsi256_si128(byteMin), _mm256_extracti128_si256(byteMin, 1)),
                     _mm_max_epi16(_mm256_castsi256_si128(sumMax), _mm256_extracti128_si256(sumMax, 1)),
                     _mm_min_epi16(_mm256_castsi256_si128(sumMin), _mm256_extracti128_si256(sumMin, 1)));
        }
        SettleRow(row, whole, picture.width, y, e, quantities, withMaxima, r);
    }
    result = r;
}
