// The row shear with AVX2. A pixel's four bytes widen to four 32-bit lanes and
// then to four doubles, so that one multiply and one truncating conversion give
// all its shares exactly as the scalar product does; the places of four pixels
// are packed back with saturation, which changes nothing since they lie in 0..255.
#include <immintrin.h>

#include <algorithm>

#include "pixels/cpu_level.h"
#include "transforms/shear.h"
#include "transforms/shear_line.h"

using namespace shear_line;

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
    if (first + 4 <= last) {
        const __m256d w = _mm256_set1_pd(weight);
        auto sharesOf = [w](__m128i parts) QVX_TARGET_AVX2 {
            return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(parts), w));
        };
        const uint32_t before = first > 0 ? load(source + 4 * static_cast<intptr_t>(first - 1)) : background;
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
        line.handOn(load(source + 4 * static_cast<intptr_t>(i - 1)));
    } else if (first > 0 && first < n) {
        line.handOn(load(source + 4 * static_cast<intptr_t>(first - 1)));
    } else {
        i = 0;
    }
    for (; i < n; ++i) line.pixel(i, load(source + 4 * static_cast<intptr_t>(i)));
    line.finish(n);
}
