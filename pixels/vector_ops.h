// The operations the vector kernels are written in, overloaded on the vector type,
// so that one body serves SSE2 (__m128i, __m128d), AVX2 (__m256i, __m256d) and,
// for double lanes, AVX-512 (__m512d): the body is a template always inlined into
// a function carrying the target of its types. Operations whose argument does not
// tell the type (loads, constants) take it as a template argument: Load<V>(at),
// Splat<V>(x). Where AVX2 works within 128-bit halves (unpacks, packs, byte
// shifts), each half does what the SSE2 form does. Included by x86 files only.
// The operations are inline but not forced: forced, they would be inlined into the
// body before the body is inlined into its targeted caller, which GCC refuses.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <utility>

#include "pixels/channel.h"
#include "pixels/cpu_level.h"

// Marks the lambdas of the bodies: inlined with the body into the targeted caller
// (a lambda of its own, without the target, could not take the caller's vectors).
#define QVX_INLINE_LAMBDA __attribute__((always_inline))

// Pixel words in one vector; double lanes in one vector.
template <typename V>
constexpr int32_t kPixelsIn = sizeof(V) / sizeof(uint32_t);
template <typename D>
constexpr int32_t kLanesIn = sizeof(D) / sizeof(double);

// The operations whose arguments do not tell the vector type: Name<V>(...).
// LoadOnePerLane<D> and StoreOnePerLane<D> move the pixel words of D's lanes,
// which sit in the low lanes of an __m128i (two for __m128d, four for __m256d), or
// fill an __m256i (eight for __m512d).
template <typename V>
V Load(const uint32_t* at);
template <typename V>
V Splat(int32_t x);  // every 32-bit lane x
template <typename V>
V Splat16(int16_t x);  // every 16-bit lane x
template <typename D>
D Splat(double x);
template <typename V>
V Zero();
// The vector that holds the words of D's lanes (declarations for decltype only).
__m128i WordsFor(__m128d);
__m128i WordsFor(__m256d);
__m256i WordsFor(__m512d);
template <typename D>
using WordsOf = decltype(WordsFor(std::declval<D>()));
template <typename D>
WordsOf<D> LoadOnePerLane(const uint32_t* at);
template <typename D>
void StoreOnePerLane(uint32_t* at, WordsOf<D> words);
// The 32-bit lanes of words, as many as D has, as doubles.
template <typename D, typename Words>
D ToDoubles(Words words);
// One row a form: its target, result, name, vector type, parameters and body.
#define QVX_FORM(Target, Result, Name, V, Parameters, ...) \
    template <>                                              \
    Target inline Result Name<V> Parameters {                \
        __VA_ARGS__;                                         \
    }
#define QVX_SSE2
QVX_FORM(QVX_SSE2, __m128i, Load, __m128i, (const uint32_t* at),
         return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)))
QVX_FORM(QVX_TARGET_AVX2, __m256i, Load, __m256i, (const uint32_t* at),
         return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)))
QVX_FORM(QVX_TARGET_AVX512, __m512i, Load, __m512i, (const uint32_t* at), return _mm512_loadu_si512(at))
QVX_FORM(QVX_SSE2, __m128i, Splat, __m128i, (int32_t x), return _mm_set1_epi32(x))
QVX_FORM(QVX_TARGET_AVX2, __m256i, Splat, __m256i, (int32_t x), return _mm256_set1_epi32(x))
QVX_FORM(QVX_TARGET_AVX512, __m512i, Splat, __m512i, (int32_t x), return _mm512_set1_epi32(x))
QVX_FORM(QVX_SSE2, __m128i, Splat16, __m128i, (int16_t x), return _mm_set1_epi16(x))
QVX_FORM(QVX_TARGET_AVX2, __m256i, Splat16, __m256i, (int16_t x), return _mm256_set1_epi16(x))
QVX_FORM(QVX_SSE2, __m128d, Splat, __m128d, (double x), return _mm_set1_pd(x))
QVX_FORM(QVX_TARGET_AVX2, __m256d, Splat, __m256d, (double x), return _mm256_set1_pd(x))
QVX_FORM(QVX_TARGET_AVX512, __m512d, Splat, __m512d, (double x), return _mm512_set1_pd(x))
QVX_FORM(QVX_SSE2, __m128i, Zero, __m128i, (), return _mm_setzero_si128())
QVX_FORM(QVX_TARGET_AVX2, __m256i, Zero, __m256i, (), return _mm256_setzero_si256())
QVX_FORM(QVX_SSE2, __m128d, Zero, __m128d, (), return _mm_setzero_pd())
QVX_FORM(QVX_TARGET_AVX2, __m256d, Zero, __m256d, (), return _mm256_setzero_pd())
QVX_FORM(QVX_SSE2, __m128i, LoadOnePerLane, __m128d, (const uint32_t* at),
         return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)))
QVX_FORM(QVX_SSE2, __m128i, LoadOnePerLane, __m256d, (const uint32_t* at),
         return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)))
QVX_FORM(QVX_SSE2, void, StoreOnePerLane, __m128d, (uint32_t* at, __m128i words),
         _mm_storel_epi64(reinterpret_cast<__m128i*>(at), words))
QVX_FORM(QVX_SSE2, void, StoreOnePerLane, __m256d, (uint32_t* at, __m128i words),
         _mm_storeu_si128(reinterpret_cast<__m128i*>(at), words))
QVX_FORM(QVX_TARGET_AVX512, __m256i, LoadOnePerLane, __m512d, (const uint32_t* at),
         return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)))
QVX_FORM(QVX_TARGET_AVX512, void, StoreOnePerLane, __m512d, (uint32_t* at, __m256i words),
         _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), words))
QVX_FORM(QVX_TARGET_AVX512, __m512d, Zero, __m512d, (), return _mm512_setzero_pd())
QVX_FORM(QVX_TARGET_AVX512, __m512i, Zero, __m512i, (), return _mm512_setzero_si512())
QVX_FORM(QVX_SSE2, __m128d, ToDoubles, __m128d, (__m128i words), return _mm_cvtepi32_pd(words))
QVX_FORM(QVX_TARGET_AVX2, __m256d, ToDoubles, __m256d, (__m128i words), return _mm256_cvtepi32_pd(words))
// The AVX-512 conversions (here and below) and minimum are the zero-masked forms
// with every lane chosen, the very same operations: the plain ones start from an
// undefined vector, which GCC 12 warns of.
QVX_FORM(QVX_TARGET_AVX512, __m512d, ToDoubles, __m512d, (__m256i words), return _mm512_maskz_cvtepi32_pd(0xFF, words))
#undef QVX_SSE2
#undef QVX_FORM

inline void Store(uint32_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }
QVX_TARGET_AVX2 inline void Store(uint32_t* at, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }
QVX_TARGET_AVX512 inline void Store(uint32_t* at, __m512i v) { _mm512_storeu_si512(at, v); }
// Around the caches, to an address that is a multiple of the vector's size.
inline void StoreAround(uint32_t* at, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(at), v); }
QVX_TARGET_AVX2 inline void StoreAround(uint32_t* at, __m256i v) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(at), v);
}
QVX_TARGET_AVX512 inline void StoreAround(uint32_t* at, __m512i v) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(at), v);
}

// One row an operation on the lanes of two vectors: its name, the SSE2 and the AVX2
// intrinsic on integer lanes (or, for the rows of double lanes, on those). The
// interleaves and packs work within 128-bit halves.
#define QVX_OPERATION_ON(V128, V256, Name, sse2, avx2)      \
    inline V128 Name(V128 a, V128 b) { return sse2(a, b); } \
    QVX_TARGET_AVX2 inline V256 Name(V256 a, V256 b) { return avx2(a, b); }
#define QVX_VECTOR_OPERATION(Name, sse2, avx2) QVX_OPERATION_ON(__m128i, __m256i, Name, sse2, avx2)
#define QVX_DOUBLES_OPERATION(Name, sse2, avx2) QVX_OPERATION_ON(__m128d, __m256d, Name, sse2, avx2)
QVX_VECTOR_OPERATION(And, _mm_and_si128, _mm256_and_si256)
QVX_VECTOR_OPERATION(Or, _mm_or_si128, _mm256_or_si256)
QVX_VECTOR_OPERATION(Xor, _mm_xor_si128, _mm256_xor_si256)
QVX_VECTOR_OPERATION(Add32, _mm_add_epi32, _mm256_add_epi32)
QVX_VECTOR_OPERATION(AndNot, _mm_andnot_si128, _mm256_andnot_si256)  // b where a is clear
QVX_VECTOR_OPERATION(Subtract32, _mm_sub_epi32, _mm256_sub_epi32)
QVX_VECTOR_OPERATION(Equal32, _mm_cmpeq_epi32, _mm256_cmpeq_epi32)       // all ones where equal
QVX_VECTOR_OPERATION(Greater32, _mm_cmpgt_epi32, _mm256_cmpgt_epi32)     // all ones where a > b, signed
QVX_VECTOR_OPERATION(Add16, _mm_add_epi16, _mm256_add_epi16)
QVX_VECTOR_OPERATION(Subtract16, _mm_sub_epi16, _mm256_sub_epi16)
QVX_VECTOR_OPERATION(MultiplyLow16, _mm_mullo_epi16, _mm256_mullo_epi16)
QVX_VECTOR_OPERATION(MultiplyHighUnsigned16, _mm_mulhi_epu16, _mm256_mulhi_epu16)
QVX_VECTOR_OPERATION(MultiplyAdd16, _mm_madd_epi16, _mm256_madd_epi16)  // pairs of 16-bit products in 32 bits
QVX_VECTOR_OPERATION(MaxUnsigned8, _mm_max_epu8, _mm256_max_epu8)
QVX_VECTOR_OPERATION(MinUnsigned8, _mm_min_epu8, _mm256_min_epu8)
QVX_VECTOR_OPERATION(Max16, _mm_max_epi16, _mm256_max_epi16)
QVX_VECTOR_OPERATION(Min16, _mm_min_epi16, _mm256_min_epi16)
QVX_VECTOR_OPERATION(InterleaveLow8, _mm_unpacklo_epi8, _mm256_unpacklo_epi8)
QVX_VECTOR_OPERATION(InterleaveHigh8, _mm_unpackhi_epi8, _mm256_unpackhi_epi8)
QVX_VECTOR_OPERATION(InterleaveLow16, _mm_unpacklo_epi16, _mm256_unpacklo_epi16)
QVX_VECTOR_OPERATION(InterleaveHigh16, _mm_unpackhi_epi16, _mm256_unpackhi_epi16)
QVX_VECTOR_OPERATION(InterleaveLow32, _mm_unpacklo_epi32, _mm256_unpacklo_epi32)
QVX_VECTOR_OPERATION(InterleaveHigh32, _mm_unpackhi_epi32, _mm256_unpackhi_epi32)
QVX_VECTOR_OPERATION(PackSigned32, _mm_packs_epi32, _mm256_packs_epi32)      // a's lanes, then b's, saturated
QVX_VECTOR_OPERATION(PackUnsigned16, _mm_packus_epi16, _mm256_packus_epi16)  // to 0..255, a's then b's
QVX_DOUBLES_OPERATION(Add, _mm_add_pd, _mm256_add_pd)
QVX_DOUBLES_OPERATION(Multiply, _mm_mul_pd, _mm256_mul_pd)
QVX_DOUBLES_OPERATION(Min, _mm_min_pd, _mm256_min_pd)
QVX_DOUBLES_OPERATION(Max, _mm_max_pd, _mm256_max_pd)
#undef QVX_DOUBLES_OPERATION
#undef QVX_VECTOR_OPERATION
// The AVX-512 (F, BW) forms the 512-bit bodies use; the unpacks and packs work
// within 128-bit quarters, as AVX2's within halves.
#define QVX_AVX512_OPERATION(Name, avx512) \
    QVX_TARGET_AVX512 inline __m512i Name(__m512i a, __m512i b) { return avx512(a, b); }
QVX_AVX512_OPERATION(And, _mm512_and_si512)
QVX_AVX512_OPERATION(Or, _mm512_or_si512)
QVX_AVX512_OPERATION(Xor, _mm512_xor_si512)
QVX_AVX512_OPERATION(Add32, _mm512_add_epi32)
QVX_AVX512_OPERATION(Subtract32, _mm512_sub_epi32)
QVX_AVX512_OPERATION(MultiplyLow16, _mm512_mullo_epi16)
QVX_AVX512_OPERATION(MultiplyAdd16, _mm512_madd_epi16)
QVX_AVX512_OPERATION(InterleaveLow8, _mm512_unpacklo_epi8)
QVX_AVX512_OPERATION(InterleaveHigh8, _mm512_unpackhi_epi8)
QVX_AVX512_OPERATION(InterleaveLow16, _mm512_unpacklo_epi16)
QVX_AVX512_OPERATION(InterleaveHigh16, _mm512_unpackhi_epi16)
QVX_AVX512_OPERATION(PackSigned32, _mm512_packs_epi32)
QVX_AVX512_OPERATION(PackUnsigned16, _mm512_packus_epi16)
#undef QVX_AVX512_OPERATION
#undef QVX_OPERATION_ON

// Lane masks: all ones in the lanes where a comparison holds (SSE2, AVX2), or a
// mask register (AVX-512). MaskOf<V> is the type; And, Or and AndNot combine them,
// Select(mask, ifSet, otherwise) picks lanes by them, ZeroWhere(mask, v) clears
// the lanes where they are set.
QVX_TARGET_AVX512 inline __mmask16 Equal32(__m512i a, __m512i b) { return _mm512_cmpeq_epi32_mask(a, b); }
QVX_TARGET_AVX512 inline __mmask16 Greater32(__m512i a, __m512i b) { return _mm512_cmpgt_epi32_mask(a, b); }
template <typename V>
using MaskOf = decltype(Equal32(std::declval<V>(), std::declval<V>()));
inline __mmask16 And(__mmask16 a, __mmask16 b) { return a & b; }
inline __mmask16 Or(__mmask16 a, __mmask16 b) { return a | b; }
inline __mmask16 AndNot(__mmask16 a, __mmask16 b) { return static_cast<__mmask16>(~a & b); }
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}
QVX_TARGET_AVX2 inline __m256i Select(__m256i mask, __m256i ifSet, __m256i otherwise) {
    return _mm256_blendv_epi8(otherwise, ifSet, mask);
}
QVX_TARGET_AVX512 inline __m512i Select(__mmask16 mask, __m512i ifSet, __m512i otherwise) {
    return _mm512_mask_blend_epi32(mask, otherwise, ifSet);
}
inline __m128i ZeroWhere(__m128i mask, __m128i v) { return _mm_andnot_si128(mask, v); }
QVX_TARGET_AVX2 inline __m256i ZeroWhere(__m256i mask, __m256i v) { return _mm256_andnot_si256(mask, v); }
QVX_TARGET_AVX512 inline __m512i ZeroWhere(__mmask16 mask, __m512i v) {
    return _mm512_maskz_mov_epi32(static_cast<__mmask16>(~mask), v);
}

// The same for shifts by a constant number of bits (of bytes, for ShiftBytesDown,
// within each 128-bit half, toward its low end).
#define QVX_VECTOR_SHIFT(Name, sse2, avx2)           \
    template <int N>                                 \
    inline __m128i Name(__m128i v) {                 \
        return sse2(v, N);                           \
    }                                                \
    template <int N>                                 \
    QVX_TARGET_AVX2 inline __m256i Name(__m256i v) { \
        return avx2(v, N);                           \
    }
QVX_VECTOR_SHIFT(ShiftLeft32, _mm_slli_epi32, _mm256_slli_epi32)
QVX_VECTOR_SHIFT(ShiftRight32, _mm_srli_epi32, _mm256_srli_epi32)
QVX_VECTOR_SHIFT(ShiftRightSigned32, _mm_srai_epi32, _mm256_srai_epi32)
QVX_VECTOR_SHIFT(ShiftRight16, _mm_srli_epi16, _mm256_srli_epi16)
QVX_VECTOR_SHIFT(ShiftBytesDown, _mm_srli_si128, _mm256_srli_si256)
#undef QVX_VECTOR_SHIFT
// The AVX-512 forms are the zero-masked ones with every lane chosen, as below.
template <int N>
QVX_TARGET_AVX512 inline __m512i ShiftLeft32(__m512i v) {
    return _mm512_maskz_slli_epi32(0xFFFF, v, N);
}
template <int N>
QVX_TARGET_AVX512 inline __m512i ShiftRight32(__m512i v) {
    return _mm512_maskz_srli_epi32(0xFFFF, v, N);
}

// Within each 128-bit half, four planes of four bytes (b0..b3 g0..g3 r0..r3 s0..s3)
// as four pixels (b0 g0 r0 s0 b1 g1 ...): a 4 x 4 transpose of bytes, by unpacks
// with SSE2 and by one byte shuffle with AVX2.
inline __m128i PlanesToPixels(__m128i planes) {
    const __m128i blueGreen = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 4));
    const __m128i redSpare = _mm_unpacklo_epi8(_mm_srli_si128(planes, 8), _mm_srli_si128(planes, 12));
    return _mm_unpacklo_epi16(blueGreen, redSpare);
}
QVX_TARGET_AVX2 inline __m256i PlanesToPixels(__m256i planes) {
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(planes, order);
}

// Arithmetic shifts right of every 32-bit lane by a count held in the low 64 bits.
inline __m128i ShiftRightSigned32By(__m128i v, __m128i count) { return _mm_sra_epi32(v, count); }
QVX_TARGET_AVX2 inline __m256i ShiftRightSigned32By(__m256i v, __m128i count) { return _mm256_sra_epi32(v, count); }
QVX_TARGET_AVX512 inline __m512i ShiftRightSigned32By(__m512i v, __m128i count) {
    return _mm512_maskz_sra_epi32(0xFFFF, v, count);
}

QVX_TARGET_AVX512 inline __m512d Add(__m512d a, __m512d b) { return _mm512_add_pd(a, b); }
QVX_TARGET_AVX512 inline __m512d Multiply(__m512d a, __m512d b) { return _mm512_mul_pd(a, b); }
QVX_TARGET_AVX512 inline __m512d Min(__m512d a, __m512d b) { return _mm512_maskz_min_pd(0xFF, a, b); }
QVX_TARGET_AVX512 inline __m512d Max(__m512d a, __m512d b) { return _mm512_maskz_max_pd(0xFF, a, b); }

// The 32-bit lanes of the lower and the upper half of v as doubles.
inline __m128d LowerHalfAsDoubles(__m128i v) { return _mm_cvtepi32_pd(v); }
QVX_TARGET_AVX2 inline __m256d LowerHalfAsDoubles(__m256i v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
inline __m128d UpperHalfAsDoubles(__m128i v) { return _mm_cvtepi32_pd(_mm_srli_si128(v, 8)); }
QVX_TARGET_AVX2 inline __m256d UpperHalfAsDoubles(__m256i v) {
    return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}
QVX_TARGET_AVX512 inline __m512d LowerHalfAsDoubles(__m512i v) {
    return _mm512_maskz_cvtepi32_pd(0xFF, _mm512_maskz_extracti64x4_epi64(0xF, v, 0));
}
QVX_TARGET_AVX512 inline __m512d UpperHalfAsDoubles(__m512i v) {
    return _mm512_maskz_cvtepi32_pd(0xFF, _mm512_maskz_extracti64x4_epi64(0xF, v, 1));
}
// The two halves' lanes truncated toward zero to 32 bits, low's in the lower half.
inline __m128i TruncatedHalves(__m128d low, __m128d high) {
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}
QVX_TARGET_AVX2 inline __m256i TruncatedHalves(__m256d low, __m256d high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(low)), _mm256_cvttpd_epi32(high), 1);
}
QVX_TARGET_AVX512 inline __m512i TruncatedHalves(__m512d low, __m512d high) {
    return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(_mm512_maskz_cvttpd_epi32(0xFF, low)),
                                    _mm512_maskz_cvttpd_epi32(0xFF, high), 1);
}

// Toward zero, to 32-bit lanes.
inline __m128i Truncated(__m128d v) { return _mm_cvttpd_epi32(v); }
QVX_TARGET_AVX2 inline __m128i Truncated(__m256d v) { return _mm256_cvttpd_epi32(v); }
QVX_TARGET_AVX512 inline __m256i Truncated(__m512d v) { return _mm512_maskz_cvttpd_epi32(0xFF, v); }

// The pixel words of a vector of WordsOf<D> through f, which takes the words of
// D's lanes in the low lanes of such a vector and gives their results there: once
// where D has a lane for every word, twice (the low half, then the high) where it
// has half as many (__m128d).
template <typename D, typename F>
[[gnu::always_inline]] inline WordsOf<D> ByLanesOf(WordsOf<D> words, const F& f) {
    if constexpr (kLanesIn<D> * sizeof(uint32_t) == sizeof(WordsOf<D>))
        return f(words);
    else
        return _mm_unpacklo_epi64(f(words), f(_mm_unpackhi_epi64(words, words)));
}

// ---- Channels --------------------------------------------------------------------
// The channel of each 32-bit lane's pixel at Shift (kRedShift, kGreenShift or
// kBlueShift), 0..255.
template <int Shift, typename V>
[[gnu::always_inline]] inline V ChannelOf(V pixels) {
    if constexpr (Shift == 0)
        return And(pixels, Splat<V>(0xFF));
    else
        return And(ShiftRight32<Shift>(pixels), Splat<V>(0xFF));
}

// Pixels from red, green and blue values 0..255 in 32-bit lanes, 0 in byte 3.
template <typename V>
[[gnu::always_inline]] inline V PixelsOf(V red, V green, V blue) {
    return Or(Or(ShiftLeft32<kRedShift>(red), ShiftLeft32<kGreenShift>(green)), blue);
}

// Double lanes clamped to 0.0 .. 255.0, as ChannelFromDouble clamps: max(v, 0)
// gives 0 for NaN, and what is left then truncates exactly.
template <typename D>
[[gnu::always_inline]] inline D ClampedToChannel(D v) {
    return Min(Max(v, Zero<D>()), Splat<D>(255.0));
}

// ChannelFromDouble of every double lane: clamped, then truncated toward zero, to
// 32-bit lanes. Lanes known to be neither negative nor NaN (a sum of products of
// channels and non-negative weights) may skip the lower clamp, which would change
// nothing there; in a kernel as short as the tint it is measured 8 % of the time.
template <typename D>
[[gnu::always_inline]] inline auto ChannelsFromDoubles(D v) {
    return Truncated(ClampedToChannel(v));
}
template <typename D>
[[gnu::always_inline]] inline auto ChannelsFromNonNegativeDoubles(D v) {
    return Truncated(Min(v, Splat<D>(255.0)));
}
