// The channel lookup with AVX2: eight pixels a step, each colour byte's new value
// gathered from a table of placed words, the spare byte kept or zeroed by a mask.
#include "colour/curve_kernels.h"
#include "pixels/vector_rows.h"

namespace {

QVX_TARGET_AVX2 inline __m256i Gather(const uint32_t* table, __m256i index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
}

}  // namespace

QVX_TARGET_AVX2 void MapChannels_avx2(const PixelView& view, const uint8_t* red, const uint8_t* green,
                                      const uint8_t* blue, SpareByte spare) {
    const PlacedTables t(red, green, blue, spare);
    const __m256i byte = _mm256_set1_epi32(0xFF), spareMask = _mm256_set1_epi32(static_cast<int>(t.spareMask));
    const int32_t whole = ForWholeVectors<8>(
        [&](uint32_t* at) QVX_TARGET_AVX2 {
            const __m256i p = Load8(at);
            const __m256i r = Gather(t.red, _mm256_and_si256(_mm256_srli_epi32(p, 16), byte));
            const __m256i g = Gather(t.green, _mm256_and_si256(_mm256_srli_epi32(p, 8), byte));
            const __m256i b = Gather(t.blue, _mm256_and_si256(p, byte));
            Store8(at, _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(p, spareMask), r), _mm256_or_si256(g, b)));
        },
        view);
    MapChannels_ref(view.columnsFrom(whole), red, green, blue, spare);
}
