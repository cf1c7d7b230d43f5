// The blend kernels with SSE2 and AVX2 vectors (and the tint, whose double lanes
// gain most from width, with AVX-512 too): 4 or 8 pixels a step, the same
// arithmetic per colour byte as the plain forms, which take the last columns.
#include "colour/blend_kernels.h"
#include "pixels/vector_rows.h"

namespace {

// ---- Weighted blend ---------------------------------------------------------------
// source * fs + dest * fd is one pmaddwd of the (source, dest) byte pairs with the
// (fs, fd) pair, exact while both factors fit 16 bits. The truncating division by
// 1024 adds 1023 to a negative sum before the arithmetic shift. The quotient has at
// most 15 bits, so packing to 16 bits keeps it whole before its low byte is taken.

bool FitsInt16(int32_t f) { return f >= -32768 && f <= 32767; }

inline __m128i DivideBy1024(__m128i v) {
    return _mm_srai_epi32(_mm_add_epi32(v, _mm_and_si128(_mm_srai_epi32(v, 31), _mm_set1_epi32(1023))), 10);
}

QVX_TARGET_AVX2 inline __m256i DivideBy1024(__m256i v) {
    return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_and_si256(_mm256_srai_epi32(v, 31), _mm256_set1_epi32(1023))),
                             10);
}

inline __m128i BlendQuad(__m128i s, __m128i d, __m128i factors) {
    const __m128i zero = _mm_setzero_si128(), lowBytes = _mm_set1_epi16(0xFF);
    const __m128i lo = _mm_unpacklo_epi8(s, d), hi = _mm_unpackhi_epi8(s, d);
    const __m128i p0 = DivideBy1024(_mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), factors));
    const __m128i p1 = DivideBy1024(_mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), factors));
    const __m128i p2 = DivideBy1024(_mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), factors));
    const __m128i p3 = DivideBy1024(_mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), factors));
    const __m128i q01 = _mm_and_si128(_mm_packs_epi32(p0, p1), lowBytes);
    const __m128i q23 = _mm_and_si128(_mm_packs_epi32(p2, p3), lowBytes);
    return _mm_and_si128(_mm_packus_epi16(q01, q23), _mm_set1_epi32(0xFFFFFF));
}

// The same per 128-bit lane: unpacking and packing both stay within a lane, so the
// pixels come back in their order.
QVX_TARGET_AVX2 inline __m256i BlendOctet(__m256i s, __m256i d, __m256i factors) {
    const __m256i zero = _mm256_setzero_si256(), lowBytes = _mm256_set1_epi16(0xFF);
    const __m256i lo = _mm256_unpacklo_epi8(s, d), hi = _mm256_unpackhi_epi8(s, d);
    const __m256i p0 = DivideBy1024(_mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), factors));
    const __m256i p1 = DivideBy1024(_mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), factors));
    const __m256i p2 = DivideBy1024(_mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), factors));
    const __m256i p3 = DivideBy1024(_mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), factors));
    const __m256i q01 = _mm256_and_si256(_mm256_packs_epi32(p0, p1), lowBytes);
    const __m256i q23 = _mm256_and_si256(_mm256_packs_epi32(p2, p3), lowBytes);
    return _mm256_and_si256(_mm256_packus_epi16(q01, q23), _mm256_set1_epi32(0xFFFFFF));
}

int32_t FactorPair(int32_t fs, int32_t fd) {
    return static_cast<int32_t>(static_cast<uint32_t>(fd) << 16 | (static_cast<uint32_t>(fs) & 0xFFFF));
}

// ---- Mask blend ---------------------------------------------------------------------
// dest * m + source * (255 - m) is at most 255 * 255, so it fits a 16-bit lane, and
// for every such x, x / 255 == (x * 0x8081) >> 23 (the tests run all of them).

inline __m128i DivideBy255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(-0x7F7F)), 7); }

QVX_TARGET_AVX2 inline __m256i DivideBy255(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(-0x7F7F)), 7);
}

inline __m128i MaskPair(__m128i s, __m128i d, __m128i m) {
    const __m128i n = _mm_sub_epi16(_mm_set1_epi16(255), m);
    return DivideBy255(_mm_add_epi16(_mm_mullo_epi16(d, m), _mm_mullo_epi16(s, n)));
}

QVX_TARGET_AVX2 inline __m256i MaskPair(__m256i s, __m256i d, __m256i m) {
    const __m256i n = _mm256_sub_epi16(_mm256_set1_epi16(255), m);
    return DivideBy255(_mm256_add_epi16(_mm256_mullo_epi16(d, m), _mm256_mullo_epi16(s, n)));
}

inline __m128i MaskQuad(__m128i s, __m128i d, __m128i k) {
    const __m128i zero = _mm_setzero_si128();
    // Each pixel's mask byte in all four of its 16-bit lanes.
    const __m128i m = _mm_and_si128(_mm_srli_epi32(k, 16), _mm_set1_epi32(0xFF));
    const __m128i m2 = _mm_or_si128(m, _mm_slli_epi32(m, 16));
    const __m128i lo = MaskPair(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(m2, m2));
    const __m128i hi = MaskPair(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(m2, m2));
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0xFFFFFF));
}

QVX_TARGET_AVX2 inline __m256i MaskOctet(__m256i s, __m256i d, __m256i k) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i m = _mm256_and_si256(_mm256_srli_epi32(k, 16), _mm256_set1_epi32(0xFF));
    const __m256i m2 = _mm256_or_si256(m, _mm256_slli_epi32(m, 16));
    const __m256i lo =
        MaskPair(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(m2, m2));
    const __m256i hi =
        MaskPair(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(m2, m2));
    return _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0xFFFFFF));
}

// ---- Tint -----------------------------------------------------------------------------
// Double lanes, one pixel each: the grey sum and the three products in the order
// of the plain form, the clamp as a minimum (no value is a NaN) and the truncating
// conversion.

// On pictures larger than the caches the processor's own prefetching falls behind
// this long computation (measured: more than twice the time of the pixels in
// cache); asking for the pixels 2 KB ahead of those computed keeps them coming.
// A prefetch never faults, so past the end of the picture it is harmless.
inline void PrefetchAhead(const uint32_t* p) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 2048), _MM_HINT_T0);
}

struct TintLanes128 {
    __m128d wr, wg, wb, tr, tg, tb, top;
    explicit TintLanes128(const TintWeights& w)
        : wr(_mm_set1_pd(w.wr)),
          wg(_mm_set1_pd(w.wg)),
          wb(_mm_set1_pd(w.wb)),
          tr(_mm_set1_pd(w.tr)),
          tg(_mm_set1_pd(w.tg)),
          tb(_mm_set1_pd(w.tb)),
          top(_mm_set1_pd(255.0)) {}
};

// Two pixels in the low 64 bits of p; their new words in the low 64 bits of the result.
inline __m128i TintPair(__m128i p, const TintLanes128& k) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128d r = _mm_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 16), byte));
    const __m128d g = _mm_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 8), byte));
    const __m128d b = _mm_cvtepi32_pd(_mm_and_si128(p, byte));
    const __m128d grey = _mm_add_pd(_mm_add_pd(_mm_mul_pd(g, k.wg), _mm_mul_pd(r, k.wr)), _mm_mul_pd(b, k.wb));
    const __m128i nr = _mm_cvttpd_epi32(_mm_min_pd(_mm_mul_pd(grey, k.tr), k.top));
    const __m128i ng = _mm_cvttpd_epi32(_mm_min_pd(_mm_mul_pd(grey, k.tg), k.top));
    const __m128i nb = _mm_cvttpd_epi32(_mm_min_pd(_mm_mul_pd(grey, k.tb), k.top));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(nr, 16), _mm_slli_epi32(ng, 8)), nb);
}

struct TintLanes256 {
    __m256d wr, wg, wb, tr, tg, tb, top;
    QVX_TARGET_AVX2 explicit TintLanes256(const TintWeights& w)
        : wr(_mm256_set1_pd(w.wr)),
          wg(_mm256_set1_pd(w.wg)),
          wb(_mm256_set1_pd(w.wb)),
          tr(_mm256_set1_pd(w.tr)),
          tg(_mm256_set1_pd(w.tg)),
          tb(_mm256_set1_pd(w.tb)),
          top(_mm256_set1_pd(255.0)) {}
};

QVX_TARGET_AVX2 inline __m128i TintQuad(__m128i p, const TintLanes256& k) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m256d r = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 16), byte));
    const __m256d g = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 8), byte));
    const __m256d b = _mm256_cvtepi32_pd(_mm_and_si128(p, byte));
    const __m256d grey =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(g, k.wg), _mm256_mul_pd(r, k.wr)), _mm256_mul_pd(b, k.wb));
    const __m128i nr = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_mul_pd(grey, k.tr), k.top));
    const __m128i ng = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_mul_pd(grey, k.tg), k.top));
    const __m128i nb = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_mul_pd(grey, k.tb), k.top));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(nr, 16), _mm_slli_epi32(ng, 8)), nb);
}

struct TintLanes512 {
    __m512d wr, wg, wb, tr, tg, tb, top;
    QVX_TARGET_AVX512 explicit TintLanes512(const TintWeights& w)
        : wr(_mm512_set1_pd(w.wr)),
          wg(_mm512_set1_pd(w.wg)),
          wb(_mm512_set1_pd(w.wb)),
          tr(_mm512_set1_pd(w.tr)),
          tg(_mm512_set1_pd(w.tg)),
          tb(_mm512_set1_pd(w.tb)),
          top(_mm512_set1_pd(255.0)) {}
};

// Eight pixels in, their eight new words out. The conversions and the minimum are
// the zero-masked forms with every lane chosen, the very same operations: the
// plain ones start from an undefined vector, which GCC 12 warns of.
QVX_TARGET_AVX512 inline __m256i TintOctet(__m256i p, const TintLanes512& k) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m512d r = _mm512_maskz_cvtepi32_pd(0xFF, _mm256_and_si256(_mm256_srli_epi32(p, 16), byte));
    const __m512d g = _mm512_maskz_cvtepi32_pd(0xFF, _mm256_and_si256(_mm256_srli_epi32(p, 8), byte));
    const __m512d b = _mm512_maskz_cvtepi32_pd(0xFF, _mm256_and_si256(p, byte));
    const __m512d grey =
        _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(g, k.wg), _mm512_mul_pd(r, k.wr)), _mm512_mul_pd(b, k.wb));
    const __m256i nr = _mm512_maskz_cvttpd_epi32(0xFF, _mm512_maskz_min_pd(0xFF, _mm512_mul_pd(grey, k.tr), k.top));
    const __m256i ng = _mm512_maskz_cvttpd_epi32(0xFF, _mm512_maskz_min_pd(0xFF, _mm512_mul_pd(grey, k.tg), k.top));
    const __m256i nb = _mm512_maskz_cvttpd_epi32(0xFF, _mm512_maskz_min_pd(0xFF, _mm512_mul_pd(grey, k.tb), k.top));
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(nr, 16), _mm256_slli_epi32(ng, 8)), nb);
}

}  // namespace

void Blend_sse2(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd) {
    if (!FitsInt16(fs) || !FitsInt16(fd)) return Blend_ref(target, source, fs, dest, fd);
    const __m128i factors = _mm_set1_epi32(FactorPair(fs, fd));
    const int32_t whole =
        ForWholeVectors<4>([factors](uint32_t* t, const uint32_t* s,
                                     const uint32_t* d) { Store4(t, BlendQuad(Load4(s), Load4(d), factors)); },
                           target, source, dest);
    Blend_ref(target.columnsFrom(whole), source.columnsFrom(whole), fs, dest.columnsFrom(whole), fd);
}

QVX_TARGET_AVX2 void Blend_avx2(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest,
                                int32_t fd) {
    if (!FitsInt16(fs) || !FitsInt16(fd)) return Blend_ref(target, source, fs, dest, fd);
    const __m256i factors = _mm256_set1_epi32(FactorPair(fs, fd));
    const int32_t whole =
        ForWholeVectors<8>([factors](uint32_t* t, const uint32_t* s, const uint32_t* d)
                               QVX_TARGET_AVX2 { Store8(t, BlendOctet(Load8(s), Load8(d), factors)); },
                           target, source, dest);
    Blend_ref(target.columnsFrom(whole), source.columnsFrom(whole), fs, dest.columnsFrom(whole), fd);
}

void BlendWithMask_sse2(const PixelView& target, const PixelView& source, const PixelView& dest,
                        const PixelView& mask) {
    const int32_t whole =
        ForWholeVectors<4>([](uint32_t* t, const uint32_t* s, const uint32_t* d,
                              const uint32_t* k) { Store4(t, MaskQuad(Load4(s), Load4(d), Load4(k))); },
                           target, source, dest, mask);
    BlendWithMask_ref(target.columnsFrom(whole), source.columnsFrom(whole), dest.columnsFrom(whole),
                      mask.columnsFrom(whole));
}

QVX_TARGET_AVX2 void BlendWithMask_avx2(const PixelView& target, const PixelView& source, const PixelView& dest,
                                        const PixelView& mask) {
    const int32_t whole =
        ForWholeVectors<8>([](uint32_t* t, const uint32_t* s, const uint32_t* d, const uint32_t* k)
                               QVX_TARGET_AVX2 { Store8(t, MaskOctet(Load8(s), Load8(d), Load8(k))); },
                           target, source, dest, mask);
    BlendWithMask_ref(target.columnsFrom(whole), source.columnsFrom(whole), dest.columnsFrom(whole),
                      mask.columnsFrom(whole));
}

void Tint_sse2(const PixelView& view, const TintWeights& w) {
    const TintLanes128 k(w);
    const int32_t whole = ForWholeVectors<4>(
        [&k](uint32_t* p) {
            PrefetchAhead(p);
            const __m128i v = Load4(p);
            Store4(p, _mm_unpacklo_epi64(TintPair(v, k), TintPair(_mm_unpackhi_epi64(v, v), k)));
        },
        view);
    Tint_ref(view.columnsFrom(whole), w);
}

QVX_TARGET_AVX2 void Tint_avx2(const PixelView& view, const TintWeights& w) {
    const TintLanes256 k(w);
    const int32_t whole =
        ForWholeVectors<4>(
            [&k](uint32_t* p) QVX_TARGET_AVX2 {
                PrefetchAhead(p);
                Store4(p, TintQuad(Load4(p), k));
            },
            view);
    Tint_ref(view.columnsFrom(whole), w);
}

QVX_TARGET_AVX512 void Tint_avx512(const PixelView& view, const TintWeights& w) {
    const TintLanes512 k(w);
    const int32_t whole =
        ForWholeVectors<8>(
            [&k](uint32_t* p) QVX_TARGET_AVX512 {
                PrefetchAhead(p);
                Store8(p, TintOctet(Load8(p), k));
            },
            view);
    Tint_ref(view.columnsFrom(whole), w);
}
