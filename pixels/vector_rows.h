// What the vector forms of the pixel kernels share: unaligned loads and stores of
// 4 or 8 pixel words, and the loop over the whole vectors of every row. Included
// by the files of x86 forms only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "pixels/cpu_level.h"
#include "pixels/pixel_view.h"

inline __m128i Load4(const uint32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void Store4(uint32_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }
QVX_TARGET_AVX2 inline __m256i Load8(const uint32_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
QVX_TARGET_AVX2 inline void Store8(uint32_t* at, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }

// Calls op(target pixel, input pixels...) at every column of every row that
// starts a whole vector of N pixels; returns the first column left over, which
// the caller hands to its plain form. The views come by value, so that stores
// through the pixels cannot alias them and their rows are found once per row.
// Inlined into each caller, so that an AVX2 caller's AVX2 op is inlined in turn.
template <int32_t N, typename Op, typename... Inputs>
[[gnu::always_inline]] inline int32_t ForWholeVectors(const Op& op, PixelView target, Inputs... inputs) {
    const int32_t whole = target.width & -N;
    for (int32_t y = 0; y < target.height; ++y) {
        uint32_t* t = target.row(y);
        for (int32_t x = 0; x < whole; x += N) op(t + x, (static_cast<const uint32_t*>(inputs.row(y)) + x)...);
    }
    return whole;
}
