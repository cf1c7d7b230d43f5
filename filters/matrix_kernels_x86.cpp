// The 5 x 5 matrix filter with SSE2 and AVX2. Each tap's product is a 16-bit
// weight times a channel byte; _mm_madd_epi16 multiplies two taps' bytes by their
// weights and adds the pair into one 32-bit lane per channel, so one lane vector
// holds a pixel's blue, green, red and spare sums. Integer sums are exact in any
// order while the run's bound keeps them in 32 bits, so they equal the
// reference's; displacement, scale and clamp then follow the reference's steps.
#include <immintrin.h>

#include "filters/matrix_kernels.h"
#include "pixels/cpu_level.h"

namespace {

constexpr int kReach = 2;
constexpr int kMaxPairs = (kMatrixEntries + 1) / 2;

// The used taps two by two (an odd last one paired with a zero weight), each pair
// as two source positions relative to the output pixel and its weights packed as
// the 16-bit pair madd takes.
struct TapPairs {
    int count;
    int32_t rowA[kMaxPairs], columnA[kMaxPairs], rowB[kMaxPairs], columnB[kMaxPairs];
    int32_t weights[kMaxPairs];
};

// False when a used weight does not fit 16 bits (used weights are below 255, so
// only negative ones can fail).
bool PairTaps(const MatrixFilter& filter, TapPairs& pairs) {
    int32_t row[kMatrixEntries + 1], column[kMatrixEntries + 1], weight[kMatrixEntries + 1];  // room for the pad
    int used = 0;
    for (int32_t j = 0; j < kMatrixSide; ++j)
        for (int32_t k = 0; k < kMatrixSide; ++k) {
            int32_t w = filter.weights[j * kMatrixSide + k];
            if (w >= kSkippedWeight) continue;
            if (w < INT16_MIN) return false;
            row[used] = j;
            column[used] = k - kReach;
            weight[used++] = w;
        }
    if (used % 2) {
        row[used] = row[used - 1];
        column[used] = column[used - 1];
        weight[used++] = 0;
    }
    pairs.count = used / 2;
    for (int p = 0; p < pairs.count; ++p) {
        pairs.rowA[p] = row[2 * p];
        pairs.columnA[p] = column[2 * p];
        pairs.rowB[p] = row[2 * p + 1];
        pairs.columnB[p] = column[2 * p + 1];
        pairs.weights[p] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(weight[2 * p])) |
                                                static_cast<uint32_t>(weight[2 * p + 1]) << 16);
    }
    return true;
}

// Whether the vector variants can take the run: a non-empty inner part, sums
// within 32 bits, 16-bit weights, and views apart.
bool VectorsFit(PixelView source, PixelView destination, FilterBounds bounds, const MatrixFilter& filter,
                TapPairs& pairs) {
    if (bounds.right - bounds.left <= 2 * kReach || bounds.bottom - bounds.top <= 2 * kReach) return false;
    return MatrixFitsInt32(filter) && PairTaps(filter, pairs) && !ViewsShareMemory(source, destination);
}

struct Masks {
    uint32_t selected, kept;
};

Masks MasksOf(const MatrixFilter& filter) {
    const uint32_t selected = (filter.red ? 0xFF0000u : 0) | (filter.green ? 0xFF00u : 0) | (filter.blue ? 0xFFu : 0);
    const int channels = int{filter.red} + int{filter.green} + int{filter.blue};
    return {selected, channels == 1 ? ~selected : 0xFFFFFFu & ~selected};
}

// The columns the vector body leaves go to the scalar kernel, whose bounds then
// start two columns left of the first of them.
void FinishColumns(PixelView source, PixelView destination, FilterBounds bounds, int32_t firstLeft,
                   const MatrixFilter& filter) {
    if (firstLeft < bounds.right - kReach) {
        bounds.left = firstLeft - kReach;
        MatrixFilter_fast(source, destination, bounds, filter);
    }
}

// Displaced sums to channel values, as ScaledChannel does; the clamp of the unit
// scale comes from the saturating packs that follow.
inline __m128i ScaledSse2(__m128i sums, __m128i displacement, bool unitScale, __m128d scale) {
    const __m128i displaced = _mm_add_epi32(sums, displacement);
    if (unitScale) return displaced;
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
    // max(v, 0) gives 0 for NaN, as ChannelFromDouble does; the truncation is then exact.
    __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(displaced), scale);
    __m128d high = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(displaced, 8)), scale);
    low = _mm_min_pd(_mm_max_pd(low, zero), top);
    high = _mm_min_pd(_mm_max_pd(high, zero), top);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

QVX_TARGET_AVX2 inline __m256i ScaledAvx2(__m256i sums, __m256i displacement, bool unitScale, __m256d scale) {
    const __m256i displaced = _mm256_add_epi32(sums, displacement);
    if (unitScale) return displaced;
    const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255.0);
    __m256d low = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(displaced)), scale);
    __m256d high = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(displaced, 1)), scale);
    low = _mm256_min_pd(_mm256_max_pd(low, zero), top);
    high = _mm256_min_pd(_mm256_max_pd(high, zero), top);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(low)), _mm256_cvttpd_epi32(high), 1);
}

}  // namespace

void MatrixFilter_sse2(PixelView source, PixelView destination, FilterBounds bounds, const MatrixFilter& filter) {
    TapPairs pairs;
    if (!VectorsFit(source, destination, bounds, filter, pairs)) return MatrixFilter_fast(source, destination, bounds, filter);
    const Masks masks = MasksOf(filter);
    const __m128i selected = _mm_set1_epi32(static_cast<int32_t>(masks.selected));
    const __m128i kept = _mm_set1_epi32(static_cast<int32_t>(masks.kept));
    const __m128i displacement = _mm_set1_epi32(filter.displacement), zero = _mm_setzero_si128();
    const bool unitScale = filter.scale == 1.0;
    const __m128d scale = _mm_set1_pd(filter.scale);
    const int32_t first = bounds.left + kReach, last = bounds.right - kReach;  // output columns [first, last)
    int32_t x = first;
    for (int32_t y = bounds.top + kReach; y < bounds.bottom - kReach; ++y) {
        const uint32_t* a[kMaxPairs];
        const uint32_t* b[kMaxPairs];
        for (int p = 0; p < pairs.count; ++p) {
            a[p] = source.row(y - kReach + pairs.rowA[p]) + pairs.columnA[p];
            b[p] = source.row(y - kReach + pairs.rowB[p]) + pairs.columnB[p];
        }
        uint32_t* out = destination.row(y);
        for (x = first; x + 4 <= last; x += 4) {
            __m128i sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
            for (int p = 0; p < pairs.count; ++p) {
                const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a[p] + x));
                const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[p] + x));
                const __m128i w = _mm_set1_epi32(pairs.weights[p]);
                const __m128i aLow = _mm_unpacklo_epi8(pa, zero), bLow = _mm_unpacklo_epi8(pb, zero);
                sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi16(aLow, bLow), w));
                sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpackhi_epi16(aLow, bLow), w));
                const __m128i aHigh = _mm_unpackhi_epi8(pa, zero), bHigh = _mm_unpackhi_epi8(pb, zero);
                sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi16(aHigh, bHigh), w));
                sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(_mm_unpackhi_epi16(aHigh, bHigh), w));
            }
            const __m128i value = _mm_packus_epi16(
                _mm_packs_epi32(ScaledSse2(sum0, displacement, unitScale, scale),
                                ScaledSse2(sum1, displacement, unitScale, scale)),
                _mm_packs_epi32(ScaledSse2(sum2, displacement, unitScale, scale),
                                ScaledSse2(sum3, displacement, unitScale, scale)));
            __m128i* at = reinterpret_cast<__m128i*>(out + x);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), kept), _mm_and_si128(value, selected)));
        }
    }
    FinishColumns(source, destination, bounds, x, filter);
}

QVX_TARGET_AVX2 void MatrixFilter_avx2(PixelView source, PixelView destination, FilterBounds bounds,
                                       const MatrixFilter& filter) {
    TapPairs pairs;
    if (!VectorsFit(source, destination, bounds, filter, pairs)) return MatrixFilter_fast(source, destination, bounds, filter);
    const Masks masks = MasksOf(filter);
    const __m256i selected = _mm256_set1_epi32(static_cast<int32_t>(masks.selected));
    const __m256i kept = _mm256_set1_epi32(static_cast<int32_t>(masks.kept));
    const __m256i displacement = _mm256_set1_epi32(filter.displacement), zero = _mm256_setzero_si256();
    const bool unitScale = filter.scale == 1.0;
    const __m256d scale = _mm256_set1_pd(filter.scale);
    const int32_t first = bounds.left + kReach, last = bounds.right - kReach;
    int32_t x = first;
    for (int32_t y = bounds.top + kReach; y < bounds.bottom - kReach; ++y) {
        const uint32_t* a[kMaxPairs];
        const uint32_t* b[kMaxPairs];
        for (int p = 0; p < pairs.count; ++p) {
            a[p] = source.row(y - kReach + pairs.rowA[p]) + pairs.columnA[p];
            b[p] = source.row(y - kReach + pairs.rowB[p]) + pairs.columnB[p];
        }
        uint32_t* out = destination.row(y);
        // Unpacking works within 128-bit halves: sum0 holds pixels 0 and 4, sum1
        // 1 and 5, and so on; the packs at the end put them back in order.
        for (x = first; x + 8 <= last; x += 8) {
            __m256i sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
            for (int p = 0; p < pairs.count; ++p) {
                const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a[p] + x));
                const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b[p] + x));
                const __m256i w = _mm256_set1_epi32(pairs.weights[p]);
                const __m256i aLow = _mm256_unpacklo_epi8(pa, zero), bLow = _mm256_unpacklo_epi8(pb, zero);
                sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(_mm256_unpacklo_epi16(aLow, bLow), w));
                sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(_mm256_unpackhi_epi16(aLow, bLow), w));
                const __m256i aHigh = _mm256_unpackhi_epi8(pa, zero), bHigh = _mm256_unpackhi_epi8(pb, zero);
                sum2 = _mm256_add_epi32(sum2, _mm256_madd_epi16(_mm256_unpacklo_epi16(aHigh, bHigh), w));
                sum3 = _mm256_add_epi32(sum3, _mm256_madd_epi16(_mm256_unpackhi_epi16(aHigh, bHigh), w));
            }
            const __m256i value = _mm256_packus_epi16(
                _mm256_packs_epi32(ScaledAvx2(sum0, displacement, unitScale, scale),
                                   ScaledAvx2(sum1, displacement, unitScale, scale)),
                _mm256_packs_epi32(ScaledAvx2(sum2, displacement, unitScale, scale),
                                   ScaledAvx2(sum3, displacement, unitScale, scale)));
            __m256i* at = reinterpret_cast<__m256i*>(out + x);
            _mm256_storeu_si256(
                at, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at), kept), _mm256_and_si256(value, selected)));
        }
    }
    FinishColumns(source, destination, bounds, x, filter);
}
