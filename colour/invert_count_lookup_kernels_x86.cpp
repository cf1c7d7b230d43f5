// Inversion, colour counting and channel recombination with SSE2 and AVX2 vectors,
// 4 or 8 pixels a step; the plain forms take the columns left over.
#include "colour/invert_count_lookup_kernels.h"
#include "pixels/vector_rows.h"

namespace {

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

// The rectangle as a view of its own.
PixelView RectView(const PixelView& view, PixelRect rect) {
    return {reinterpret_cast<uint8_t*>(view.row(rect.y0) + rect.x0), view.step, rect.x1 - rect.x0, rect.y1 - rect.y0};
}

}  // namespace

void InvertRect_sse2(const PixelView& view, PixelRect rect) {
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return;
    const __m128i ones = _mm_set1_epi32(-1);
    const int32_t whole =
        ForWholeVectors<4>([ones](uint32_t* p) { Store4(p, _mm_xor_si128(Load4(p), ones)); }, RectView(view, rect));
    InvertRect_ref(view, {rect.x0 + whole, rect.y0, rect.x1, rect.y1});
}

QVX_TARGET_AVX2 void InvertRect_avx2(const PixelView& view, PixelRect rect) {
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return;
    const __m256i ones = _mm256_set1_epi32(-1);
    const int32_t whole = ForWholeVectors<8>(
        [ones](uint32_t* p) QVX_TARGET_AVX2 { Store8(p, _mm256_xor_si256(Load8(p), ones)); }, RectView(view, rect));
    InvertRect_ref(view, {rect.x0 + whole, rect.y0, rect.x1, rect.y1});
}

int32_t CountColor_sse2(const PixelView& view, uint32_t color) {
    const __m128i low = _mm_set1_epi32(0xFFFFFF), wanted = _mm_set1_epi32(static_cast<int>(color));
    __m128i counts = _mm_setzero_si128();
    const int32_t whole = ForWholeVectors<4>(
        [&](uint32_t* p) { counts = _mm_sub_epi32(counts, _mm_cmpeq_epi32(_mm_and_si128(Load4(p), low), wanted)); },
        view);
    const uint32_t rest = static_cast<uint32_t>(CountColor_ref(view.columnsFrom(whole), color));
    return static_cast<int32_t>(LaneSum(counts) + rest);
}

QVX_TARGET_AVX2 int32_t CountColor_avx2(const PixelView& view, uint32_t color) {
    const __m256i low = _mm256_set1_epi32(0xFFFFFF), wanted = _mm256_set1_epi32(static_cast<int>(color));
    __m256i counts = _mm256_setzero_si256();
    const int32_t whole = ForWholeVectors<8>(
        [&](uint32_t* p) QVX_TARGET_AVX2 {
            counts = _mm256_sub_epi32(counts, _mm256_cmpeq_epi32(_mm256_and_si256(Load8(p), low), wanted));
        },
        view);
    const __m128i halves = _mm_add_epi32(_mm256_castsi256_si128(counts), _mm256_extracti128_si256(counts, 1));
    const uint32_t rest = static_cast<uint32_t>(CountColor_ref(view.columnsFrom(whole), color));
    return static_cast<int32_t>(LaneSum(halves) + rest);
}

void CombineChannels_sse2(const PixelView& target, const PixelView& red, const PixelView& green,
                          const PixelView& blue) {
    const int32_t whole =
        ForWholeVectors<4>([](uint32_t* t, const uint32_t* r, const uint32_t* g,
                              const uint32_t* b) { Store4(t, Combine(Load4(r), Load4(g), Load4(b))); },
                           target, red, green, blue);
    CombineChannels_ref(target.columnsFrom(whole), red.columnsFrom(whole), green.columnsFrom(whole),
                        blue.columnsFrom(whole));
}

QVX_TARGET_AVX2 void CombineChannels_avx2(const PixelView& target, const PixelView& red, const PixelView& green,
                                          const PixelView& blue) {
    const int32_t whole = ForWholeVectors<8>([](uint32_t* t, const uint32_t* r, const uint32_t* g, const uint32_t* b)
                                                 QVX_TARGET_AVX2 { Store8(t, Combine(Load8(r), Load8(g), Load8(b))); },
                                             target, red, green, blue);
    CombineChannels_ref(target.columnsFrom(whole), red.columnsFrom(whole), green.columnsFrom(whole),
                        blue.columnsFrom(whole));
}
