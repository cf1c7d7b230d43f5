// Inversion, colour counting and channel recombination with SSE2 and AVX2 vectors,
// 4 or 8 pixels a step; the plain forms take the columns left over.
#include <immintrin.h>

#include "colour/invert_count_lookup_kernels.h"
#include "pixels/cpu_level.h"

namespace {

inline __m128i Load(const uint32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void Store(uint32_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }
QVX_TARGET_AVX2 inline __m256i Load8(const uint32_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
QVX_TARGET_AVX2 inline void Store8(uint32_t* at, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }

// A lane of all ones per match subtracted from a running count: each lane counts
// its own pixels, and the lanes are added (modulo 2^32, like the plain count) at the end.
inline uint32_t LaneSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

inline __m128i Combine(__m128i r, __m128i g, __m128i b) {
    return _mm_or_si128(
        _mm_or_si128(_mm_and_si128(r, _mm_set1_epi32(0xFF0000)), _mm_and_si128(g, _mm_set1_epi32(0xFF00))),
        _mm_and_si128(b, _mm_set1_epi32(0xFF)));
}

QVX_TARGET_AVX2 inline __m256i Combine(__m256i r, __m256i g, __m256i b) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(r, _mm256_set1_epi32(0xFF0000)),
                                           _mm256_and_si256(g, _mm256_set1_epi32(0xFF00))),
                           _mm256_and_si256(b, _mm256_set1_epi32(0xFF)));
}

}  // namespace

void InvertRect_sse2(const PixelView& view, PixelRect rect) {
    const int32_t end = rect.x0 + ((rect.x1 - rect.x0) & -4);
    const __m128i ones = _mm_set1_epi32(-1);
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        uint32_t* row = view.row(y);
        for (int32_t x = rect.x0; x < end; x += 4) Store(row + x, _mm_xor_si128(Load(row + x), ones));
    }
    InvertRect_ref(view, {end, rect.y0, rect.x1, rect.y1});
}

QVX_TARGET_AVX2 void InvertRect_avx2(const PixelView& view, PixelRect rect) {
    const int32_t end = rect.x0 + ((rect.x1 - rect.x0) & -8);
    const __m256i ones = _mm256_set1_epi32(-1);
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        uint32_t* row = view.row(y);
        for (int32_t x = rect.x0; x < end; x += 8) Store8(row + x, _mm256_xor_si256(Load8(row + x), ones));
    }
    InvertRect_ref(view, {end, rect.y0, rect.x1, rect.y1});
}

int32_t CountColor_sse2(const PixelView& view, uint32_t color) {
    const int32_t whole = view.width & -4;
    const __m128i low = _mm_set1_epi32(0xFFFFFF), wanted = _mm_set1_epi32(static_cast<int>(color));
    __m128i counts = _mm_setzero_si128();
    for (int32_t y = 0; y < view.height; ++y) {
        const uint32_t* row = view.row(y);
        for (int32_t x = 0; x < whole; x += 4)
            counts = _mm_sub_epi32(counts, _mm_cmpeq_epi32(_mm_and_si128(Load(row + x), low), wanted));
    }
    const uint32_t rest = static_cast<uint32_t>(CountColor_ref(view.columnsFrom(whole), color));
    return static_cast<int32_t>(LaneSum(counts) + rest);
}

QVX_TARGET_AVX2 int32_t CountColor_avx2(const PixelView& view, uint32_t color) {
    const int32_t whole = view.width & -8;
    const __m256i low = _mm256_set1_epi32(0xFFFFFF), wanted = _mm256_set1_epi32(static_cast<int>(color));
    __m256i counts = _mm256_setzero_si256();
    for (int32_t y = 0; y < view.height; ++y) {
        const uint32_t* row = view.row(y);
        for (int32_t x = 0; x < whole; x += 8)
            counts = _mm256_sub_epi32(counts, _mm256_cmpeq_epi32(_mm256_and_si256(Load8(row + x), low), wanted));
    }
    const __m128i halves = _mm_add_epi32(_mm256_castsi256_si128(counts), _mm256_extracti128_si256(counts, 1));
    const uint32_t rest = static_cast<uint32_t>(CountColor_ref(view.columnsFrom(whole), color));
    return static_cast<int32_t>(LaneSum(halves) + rest);
}

void CombineChannels_sse2(const PixelView& target, const PixelView& red, const PixelView& green,
                          const PixelView& blue) {
    const int32_t whole = target.width & -4;
    for (int32_t y = 0; y < target.height; ++y) {
        const uint32_t *r = red.row(y), *g = green.row(y), *b = blue.row(y);
        uint32_t* t = target.row(y);
        for (int32_t x = 0; x < whole; x += 4) Store(t + x, Combine(Load(r + x), Load(g + x), Load(b + x)));
    }
    CombineChannels_ref(target.columnsFrom(whole), red.columnsFrom(whole), green.columnsFrom(whole),
                        blue.columnsFrom(whole));
}

QVX_TARGET_AVX2 void CombineChannels_avx2(const PixelView& target, const PixelView& red, const PixelView& green,
                                          const PixelView& blue) {
    const int32_t whole = target.width & -8;
    for (int32_t y = 0; y < target.height; ++y) {
        const uint32_t *r = red.row(y), *g = green.row(y), *b = blue.row(y);
        uint32_t* t = target.row(y);
        for (int32_t x = 0; x < whole; x += 8) Store8(t + x, Combine(Load8(r + x), Load8(g + x), Load8(b + x)));
    }
    CombineChannels_ref(target.columnsFrom(whole), red.columnsFrom(whole), green.columnsFrom(whole),
                        blue.columnsFrom(whole));
}
