// The operations the vector kernels are written in, overloaded on the vector type,
// so that one body serves SSE2 (__m128i, __m128d) and AVX2 (__m256i, __m256d),
// and for double lanes AVX-512 (__m512d) too:
// the body is a template always inlined into a function carrying the target of
// its types. Operations whose argument does not tell the type (loads, constants)
// take it as a template argument: Load<V>(at), Splat<V>(x). Where AVX2 works
// within 128-bit halves (unpacks, packs, byte shifts), each half does what the
// SSE2 form does. Included by the files of x86 forms only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "pixels/cpu_level.h"

// The bodies take and return AVX vectors without a target of their own; they are
// always inlined, so the calling convention GCC warns of is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

// Marks the lambdas of the bodies: inlined with the body into the targeted caller
// (a lambda of its own, without the target, could not take the caller's vectors).
#define QVX_INLINE_LAMBDA __attribute__((always_inline))

// Pixel words in one vector.
template <typename V>
constexpr int32_t kPixelsIn = sizeof(V) / sizeof(uint32_t);

template <typename V>
V Load(const uint32_t* at);
template <>
inline __m128i Load<__m128i>(const uint32_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
template <>
QVX_TARGET_AVX2 inline __m256i Load<__m256i>(const uint32_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

inline void Store(uint32_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }
QVX_TARGET_AVX2 inline void Store(uint32_t* at, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }

// Every 32-bit lane x.
template <typename V>
V Splat(int32_t x);
template <>
inline __m128i Splat<__m128i>(int32_t x) {
    return _mm_set1_epi32(x);
}
template <>
QVX_TARGET_AVX2 inline __m256i Splat<__m256i>(int32_t x) {
    return _mm256_set1_epi32(x);
}

// Every 16-bit lane x.
template <typename V>
V Splat16(int16_t x);
template <>
inline __m128i Splat16<__m128i>(int16_t x) {
    return _mm_set1_epi16(x);
}
template <>
QVX_TARGET_AVX2 inline __m256i Splat16<__m256i>(int16_t x) {
    return _mm256_set1_epi16(x);
}

template <typename V>
V Zero();
template <>
inline __m128i Zero<__m128i>() {
    return _mm_setzero_si128();
}
template <>
QVX_TARGET_AVX2 inline __m256i Zero<__m256i>() {
    return _mm256_setzero_si256();
}

inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
QVX_TARGET_AVX2 inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
QVX_TARGET_AVX2 inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }

inline __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
QVX_TARGET_AVX2 inline __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }

inline __m128i Add32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
QVX_TARGET_AVX2 inline __m256i Add32(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
inline __m128i Subtract32(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
QVX_TARGET_AVX2 inline __m256i Subtract32(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
// All ones in each 32-bit lane where a and b are equal, zeros elsewhere.
inline __m128i Equal32(__m128i a, __m128i b) { return _mm_cmpeq_epi32(a, b); }
QVX_TARGET_AVX2 inline __m256i Equal32(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }

template <int Bits>
inline __m128i ShiftRight32(__m128i v) {
    return _mm_srli_epi32(v, Bits);
}
template <int Bits>
QVX_TARGET_AVX2 inline __m256i ShiftRight32(__m256i v) {
    return _mm256_srli_epi32(v, Bits);
}
template <int Bits>
inline __m128i ShiftLeft32(__m128i v) {
    return _mm_slli_epi32(v, Bits);
}
template <int Bits>
QVX_TARGET_AVX2 inline __m256i ShiftLeft32(__m256i v) {
    return _mm256_slli_epi32(v, Bits);
}
template <int Bits>
inline __m128i ShiftRightSigned32(__m128i v) {
    return _mm_srai_epi32(v, Bits);
}
template <int Bits>
QVX_TARGET_AVX2 inline __m256i ShiftRightSigned32(__m256i v) {
    return _mm256_srai_epi32(v, Bits);
}

inline __m128i Add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
QVX_TARGET_AVX2 inline __m256i Add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m128i Subtract16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
QVX_TARGET_AVX2 inline __m256i Subtract16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
// The low and the high 16 bits of the 32-bit products of 16-bit lanes.
inline __m128i MultiplyLow16(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
QVX_TARGET_AVX2 inline __m256i MultiplyLow16(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
inline __m128i MultiplyHighUnsigned16(__m128i a, __m128i b) { return _mm_mulhi_epu16(a, b); }
QVX_TARGET_AVX2 inline __m256i MultiplyHighUnsigned16(__m256i a, __m256i b) { return _mm256_mulhi_epu16(a, b); }
template <int Bits>
inline __m128i ShiftRight16(__m128i v) {
    return _mm_srli_epi16(v, Bits);
}
template <int Bits>
QVX_TARGET_AVX2 inline __m256i ShiftRight16(__m256i v) {
    return _mm256_srli_epi16(v, Bits);
}

// Bytes toward the low end of each 128-bit half, zeros shifted in.
template <int Bytes>
inline __m128i ShiftBytesDown(__m128i v) {
    return _mm_srli_si128(v, Bytes);
}
template <int Bytes>
QVX_TARGET_AVX2 inline __m256i ShiftBytesDown(__m256i v) {
    return _mm256_srli_si256(v, Bytes);
}

// The sums of the products of neighbouring signed 16-bit lanes, in 32-bit lanes.
inline __m128i MultiplyAdd16(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
QVX_TARGET_AVX2 inline __m256i MultiplyAdd16(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }

inline __m128i InterleaveLow8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
QVX_TARGET_AVX2 inline __m256i InterleaveLow8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
inline __m128i InterleaveHigh8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
QVX_TARGET_AVX2 inline __m256i InterleaveHigh8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
inline __m128i InterleaveLow16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
QVX_TARGET_AVX2 inline __m256i InterleaveLow16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
inline __m128i InterleaveHigh16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
QVX_TARGET_AVX2 inline __m256i InterleaveHigh16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }

inline __m128i InterleaveLow32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
QVX_TARGET_AVX2 inline __m256i InterleaveLow32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
inline __m128i InterleaveHigh32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
QVX_TARGET_AVX2 inline __m256i InterleaveHigh32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }

// Signed 32-bit lanes to saturated signed 16-bit ones, a's then b's (per half).
inline __m128i PackSigned32(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
QVX_TARGET_AVX2 inline __m256i PackSigned32(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }
// Signed 16-bit lanes to bytes saturated to 0..255, a's then b's (per half).
inline __m128i PackUnsigned16(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
QVX_TARGET_AVX2 inline __m256i PackUnsigned16(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }

inline __m128i MaxUnsigned8(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
QVX_TARGET_AVX2 inline __m256i MaxUnsigned8(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
inline __m128i MinUnsigned8(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
QVX_TARGET_AVX2 inline __m256i MinUnsigned8(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
inline __m128i Max16(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
QVX_TARGET_AVX2 inline __m256i Max16(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
inline __m128i Min16(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
QVX_TARGET_AVX2 inline __m256i Min16(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }

// ---- Double lanes -----------------------------------------------------------------

template <typename D>
D Splat(double x);
template <>
inline __m128d Splat<__m128d>(double x) {
    return _mm_set1_pd(x);
}
template <>
QVX_TARGET_AVX2 inline __m256d Splat<__m256d>(double x) {
    return _mm256_set1_pd(x);
}
template <>
QVX_TARGET_AVX512 inline __m512d Splat<__m512d>(double x) {
    return _mm512_set1_pd(x);
}

template <>
inline __m128d Zero<__m128d>() {
    return _mm_setzero_pd();
}
template <>
QVX_TARGET_AVX2 inline __m256d Zero<__m256d>() {
    return _mm256_setzero_pd();
}

inline __m128d Add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
QVX_TARGET_AVX2 inline __m256d Add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
QVX_TARGET_AVX512 inline __m512d Add(__m512d a, __m512d b) { return _mm512_add_pd(a, b); }
inline __m128d Multiply(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
QVX_TARGET_AVX2 inline __m256d Multiply(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
QVX_TARGET_AVX512 inline __m512d Multiply(__m512d a, __m512d b) { return _mm512_mul_pd(a, b); }
inline __m128d Min(__m128d a, __m128d b) { return _mm_min_pd(a, b); }
QVX_TARGET_AVX2 inline __m256d Min(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }
// The AVX-512 forms here are the zero-masked ones with every lane chosen, the very
// same operations: the plain ones start from an undefined vector, which GCC 12 warns of.
QVX_TARGET_AVX512 inline __m512d Min(__m512d a, __m512d b) { return _mm512_maskz_min_pd(0xFF, a, b); }
inline __m128d Max(__m128d a, __m128d b) { return _mm_max_pd(a, b); }
QVX_TARGET_AVX2 inline __m256d Max(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }

// The 32-bit lanes of the lower and the upper half of v as doubles.
inline __m128d LowerHalfAsDoubles(__m128i v) { return _mm_cvtepi32_pd(v); }
QVX_TARGET_AVX2 inline __m256d LowerHalfAsDoubles(__m256i v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
inline __m128d UpperHalfAsDoubles(__m128i v) { return _mm_cvtepi32_pd(_mm_srli_si128(v, 8)); }
QVX_TARGET_AVX2 inline __m256d UpperHalfAsDoubles(__m256i v) {
    return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}
// The two halves' lanes truncated toward zero to 32 bits, low's in the lower half.
inline __m128i TruncatedHalves(__m128d low, __m128d high) {
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}
QVX_TARGET_AVX2 inline __m256i TruncatedHalves(__m256d low, __m256d high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(low)), _mm256_cvttpd_epi32(high), 1);
}

// ---- One double lane per pixel ------------------------------------------------------
// The pixel words of a double vector's lanes sit in the low lanes of a narrower
// integer vector: two in an __m128i for __m128d, four for __m256d, eight in an
// __m256i for __m512d.

template <typename D>
constexpr int32_t kLanesIn = sizeof(D) / sizeof(double);

template <typename D>
__m128i LoadOnePerLane(const uint32_t* at);
template <>
inline __m128i LoadOnePerLane<__m128d>(const uint32_t* at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}
template <>
inline __m128i LoadOnePerLane<__m256d>(const uint32_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

template <typename D>
void StoreOnePerLane(uint32_t* at, __m128i words);
template <>
inline void StoreOnePerLane<__m128d>(uint32_t* at, __m128i words) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), words);
}
template <>
inline void StoreOnePerLane<__m256d>(uint32_t* at, __m128i words) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), words);
}

template <typename D, typename Words>
D ToDoubles(Words words);
template <>
inline __m128d ToDoubles<__m128d>(__m128i words) {
    return _mm_cvtepi32_pd(words);
}
template <>
QVX_TARGET_AVX2 inline __m256d ToDoubles<__m256d>(__m128i words) {
    return _mm256_cvtepi32_pd(words);
}
template <>
QVX_TARGET_AVX512 inline __m512d ToDoubles<__m512d>(__m256i words) {
    return _mm512_maskz_cvtepi32_pd(0xFF, words);
}

// Toward zero, to 32-bit lanes.
inline __m128i Truncated(__m128d v) { return _mm_cvttpd_epi32(v); }
QVX_TARGET_AVX2 inline __m128i Truncated(__m256d v) { return _mm256_cvttpd_epi32(v); }
QVX_TARGET_AVX512 inline __m256i Truncated(__m512d v) { return _mm512_maskz_cvttpd_epi32(0xFF, v); }
