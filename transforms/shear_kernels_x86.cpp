// The row shear with AVX2. A pixel's four bytes widen to four 32-bit lanes and
// then to four doubles, so that one multiply and one truncating conversion give
// all its shares exactly as the scalar product does; the places of four pixels
// are packed back with saturation, which changes nothing since they lie in 0..255.
// Raw intrinsics: one width only, along one line rather than over rows, with the
// widening conversions and the carry across 128-bit halves that no other kernel uses.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "pixels/cpu_level.h"
#include "transforms/shear_kernels.h"
#include "transforms/shear_kernels_line.h"

using namespace shear_line;

namespace {

// A multiplier k with (part * k) >> 24 equal to the share trunc(part * weight) for
// every part 0 .. 255, checked against that very product (four parts at a time,
// as the double path takes them); -1 when it does not hold (then the shares are
// taken in doubles). k = ceil(weight * 2^24) <= 2^24, so part * k fits 32 bits.
QVX_TARGET_AVX2 int64_t ShareMultiplier(double weight) {
    if (!(weight >= 0.0 && weight <= 1.0)) return -1;
    const int32_t k = static_cast<int32_t>(std::ceil(weight * 16777216.0));
    const __m256d w = _mm256_set1_pd(weight);
    const __m128i multiplier = _mm_set1_epi32(k), four = _mm_set1_epi32(4);
    __m128i parts = _mm_setr_epi32(0, 1, 2, 3), differ = _mm_setzero_si128();
    for (int32_t part = 0; part < 256; part += 4) {
        const __m128i byProduct = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(parts), w));
        const __m128i byMultiplier = _mm_srli_epi32(_mm_mullo_epi32(parts, multiplier), 24);
        differ = _mm_or_si128(differ, _mm_xor_si128(byProduct, byMultiplier));
        parts = _mm_add_epi32(parts, four);
    }
    return _mm_testz_si128(differ, differ) ? k : -1;
}

// Pixels first .. last - 1 of a row (at least 8, all landing inside), eight at a
// time with the shares in 32-bit lanes by the multiplier; each place is part -
// share + the previous pixel's share, as the reference adds them. Returns the
// first pixel not done.
QVX_TARGET_AVX2 int32_t ShearRunByMultiplier(const uint8_t* source, uint8_t* destination, int32_t first, int32_t last,
                                             int32_t offset, uint32_t multiplier, uint32_t background) {
    const __m256i k = _mm256_set1_epi32(static_cast<int32_t>(multiplier));
    auto sharesOf = [k](__m256i parts) QVX_TARGET_AVX2 { return _mm256_srli_epi32(_mm256_mullo_epi32(parts, k), 24); };
    // Pixels i and i + 1, a channel in each 32-bit lane.
    auto partsAt = [source](int32_t i) QVX_TARGET_AVX2 {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 4 * static_cast<intptr_t>(i))));
    };
    const uint32_t before = first > 0 ? load(source + 4 * static_cast<intptr_t>(first - 1)) : background;
    // The shares of the two pixels before; only the later one is used.
    __m256i carry = sharesOf(_mm256_cvtepu8_epi32(_mm_set1_epi32(static_cast<int32_t>(before))));
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t i = first;
    for (; i + 8 <= last; i += 8) {
        __m256i place[4];
        for (int pair = 0; pair < 4; ++pair) {
            const __m256i parts = partsAt(i + 2 * pair);
            const __m256i shares = sharesOf(parts);
            const __m256i previous = _mm256_permute2x128_si256(carry, shares, 0x21);
            place[pair] = _mm256_add_epi32(_mm256_sub_epi32(parts, shares), previous);
            carry = shares;
        }
        // Packing leaves the pixels in the order 0 2 4 6 1 3 5 7.
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(place[0], place[1]),
                                                   _mm256_packs_epi32(place[2], place[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 4 * (static_cast<intptr_t>(i) + offset)),
                            _mm256_and_si256(_mm256_permutevar8x32_epi32(packed, order), colour));
    }
    return i;
}

}  // namespace

QVX_TARGET_AVX2 void ShearLine_avx2(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                                    intptr_t destinationStep, int32_t m, int32_t offset, double weight,
                                    uint32_t background) {
    if (sourceStep != 4 || destinationStep != 4 || !(weight >= 0.0 && weight <= 1.0))
        return ShearLine_table(source, sourceStep, n, destination, destinationStep, m, offset, weight, background);
    LineShear<ShareByProduct> line(destination, 4, m, offset, background, ShareByProduct(weight));
    // The pixels that land inside: i + offset in [0, m). The background goes only
    // where none of them will (the reference writes it everywhere first).
    const int32_t first = static_cast<int32_t>(std::max<int64_t>(0, -static_cast<int64_t>(offset)));
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(m) - offset));
    const int32_t coveredFrom = first < last ? first + offset : m, coveredTo = first < last ? last + offset : m;
    for (int32_t j = 0; j < coveredFrom; ++j) line.fillPlace(j);
    for (int32_t j = coveredTo; j < m; ++j) line.fillPlace(j);
    int32_t i = first;
    const int64_t multiplier = i + 8 <= last ? ShareMultiplier(weight) : -1;
    if (multiplier >= 0) i = ShearRunByMultiplier(source, destination, i, last, offset,
                                                                   static_cast<uint32_t>(multiplier), background);
    if (i + 4 <= last) {
        const __m256d w = _mm256_set1_pd(weight);
        auto sharesOf = [w](__m128i parts) QVX_TARGET_AVX2 {
            return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(parts), w));
        };
        const uint32_t before = i > 0 ? load(source + 4 * static_cast<intptr_t>(i - 1)) : background;
        __m128i previous = sharesOf(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(before))));
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        for (; i + 4 <= last; i += 4) {
            const uint8_t* at = source + 4 * static_cast<intptr_t>(i);
            __m128i place[4];
            for (int k = 0; k < 4; ++k) {
                const __m128i parts = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(load(at + 4 * k))));
                const __m128i shares = sharesOf(parts);
                place[k] = _mm_add_epi32(_mm_sub_epi32(parts, shares), previous);
                previous = shares;
            }
            const __m128i packed =
                _mm_packus_epi16(_mm_packs_epi32(place[0], place[1]), _mm_packs_epi32(place[2], place[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * (static_cast<intptr_t>(i) + offset)),
                             _mm_and_si128(packed, colour));
        }
    }
    if (i > first)
        line.handOn(load(source + 4 * static_cast<intptr_t>(i - 1)));
    else if (first > 0 && first < n)
        line.handOn(load(source + 4 * static_cast<intptr_t>(first - 1)));
    else
        i = 0;
    for (; i < n; ++i) line.pixel(i, load(source + 4 * static_cast<intptr_t>(i)));
    line.finish(n);
}
