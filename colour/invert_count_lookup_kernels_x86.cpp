// Inversion, colour counting and channel recombination with SSE2 and AVX2 vectors,
// 4 or 8 pixels a step (inversion with AVX-512 too, 16); the plain forms take the columns left over.
#include <cstddef>

#include "colour/invert_count_lookup_kernels.h"
#include "pixels/filter_bounds.h"
#include "pixels/vector_rows.h"

namespace {

// A lane of all ones per match subtracted from a running count: each lane counts
// its own pixels, and the lanes are added (modulo 2^32, like the plain count) at the end.
inline uint32_t LaneSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

QVX_TARGET_AVX2 inline uint32_t LaneSum(__m256i v) {
    return LaneSum(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// A whole vector of recombined pixels, of any vector type: what the walk stores.
constexpr auto Combine = [](auto r, auto g, auto b) QVX_INLINE_LAMBDA {
    using V = decltype(r);
    return Or(Or(And(r, Splat<V>(0xFF0000)), And(g, Splat<V>(0xFF00))), And(b, Splat<V>(0xFF)));
};

// In place: the pixels are read, so they go through the caches.
template <typename V>
[[gnu::always_inline]] inline void InvertRectVectors(const PixelView& view, PixelRect rect) {
    const V ones = Splat<V>(-1);
    WalkRows<kPixelsIn<V>>([ones](uint32_t* p) QVX_INLINE_LAMBDA { Store(p, Xor(Load<V>(p), ones)); },
                           [](const PixelView& columns) { InvertRect_ref(columns, {0, 0, columns.width, columns.height}); },
                           RegionOf(view, {rect.x0, rect.y0, rect.x1, rect.y1}));
}

template <typename V>
[[gnu::always_inline]] inline int32_t CountColorVectors(const PixelView& view, uint32_t color) {
    const V low = Splat<V>(0xFFFFFF), wanted = Splat<V>(static_cast<int32_t>(color));
    V counts = Zero<V>();
    uint32_t rest = 0;
    WalkRows<kPixelsIn<V>>(
        [&](const uint32_t* p) QVX_INLINE_LAMBDA { counts = Subtract32(counts, Equal32(And(Load<V>(p), low), wanted)); },
        [&](const PixelView& columns) { rest = static_cast<uint32_t>(CountColor_ref(columns, color)); }, view);
    return static_cast<int32_t>(LaneSum(counts) + rest);
}

// The pixels of the lanes set in `lanes` of the vector at `at`; the others are not touched.
QVX_TARGET_AVX512 inline void InvertLanes(uint32_t* at, __mmask16 lanes) {
    _mm512_mask_storeu_epi32(at, lanes, Xor(_mm512_maskz_loadu_epi32(lanes, at), Splat<__m512i>(-1)));
}

// n pixels from `at` on, in vectors from the first cache line boundary on.
QVX_TARGET_AVX512 inline void InvertRun(uint32_t* at, std::ptrdiff_t n) {
    const __m512i ones = Splat<__m512i>(-1);
    const std::ptrdiff_t toLine = static_cast<std::ptrdiff_t>((0 - reinterpret_cast<uintptr_t>(at)) % 64 / 4);
    std::ptrdiff_t x = toLine < n ? toLine : n;
    if (x > 0) InvertLanes(at, static_cast<__mmask16>((1u << x) - 1));
    for (; x + 16 <= n; x += 16) Store(at + x, Xor(Load<__m512i>(at + x), ones));
    if (x < n) InvertLanes(at + x, static_cast<__mmask16>((1u << (n - x)) - 1));
}

}  // namespace

void InvertRect_sse2(const PixelView& view, PixelRect rect) { InvertRectVectors<__m128i>(view, rect); }

QVX_TARGET_AVX2 void InvertRect_avx2(const PixelView& view, PixelRect rect) { InvertRectVectors<__m256i>(view, rect); }

// Each row in vectors that start on a cache line, the pixels before the first and
// after the last complemented by one masked vector each: a 64-byte vector across
// two lines costs both lines a load and a store (on a Zen 5 the walk from the row's
// first pixel, in a picture 16 bytes past a line, took a fifth longer at 4096 x
// 3072 and fell behind OpenCV's 32-byte loop; 32-byte vectors, half of them across
// lines, did no better than the aligned walk; two vectors a step, or a prefetch
// ahead, made no difference). Rows that follow each other in
// memory without a gap are one run, with one head and one tail.
QVX_TARGET_AVX512 void InvertRect_avx512(const PixelView& view, PixelRect rect) {
    const PixelView region = RegionOf(view, {rect.x0, rect.y0, rect.x1, rect.y1});
    if (!region.hasPixels()) return;
    const std::ptrdiff_t w = region.width;
    if (region.step == 4 * w || region.step == -4 * w) {
        InvertRun(region.row(region.step > 0 ? 0 : region.height - 1), w * region.height);
        return;
    }
    for (int32_t y = 0; y < region.height; ++y) InvertRun(region.row(y), w);
}

int32_t CountColor_sse2(const PixelView& view, uint32_t color) { return CountColorVectors<__m128i>(view, color); }

QVX_TARGET_AVX2 int32_t CountColor_avx2(const PixelView& view, uint32_t color) {
    return CountColorVectors<__m256i>(view, color);
}

void CombineChannels_sse2(const PixelView& target, const PixelView& red, const PixelView& green,
                          const PixelView& blue) {
    MapWholeVectors<__m128i>(Combine, CombineChannels_ref, target, red, green, blue);
}

QVX_TARGET_AVX2 void CombineChannels_avx2(const PixelView& target, const PixelView& red, const PixelView& green,
                                          const PixelView& blue) {
    MapWholeVectors<__m256i>(Combine, CombineChannels_ref, target, red, green, blue);
}
