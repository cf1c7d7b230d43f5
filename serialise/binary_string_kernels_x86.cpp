// The byte-string pixel data with AVX2: eight pixels a step, their bytes reordered
// within each 128-bit lane by one shuffle and the lanes' twelve bytes joined or
// parted by one permutation. The plain forms take the last pixels of each row.
// Raw intrinsics: one width only, with shuffles, permutations and 24-byte moves
// that no other kernel uses, and rows that walk a byte string beside the pixels.
#include <immintrin.h>

#include "pixels/cpu_level.h"
#include "pixels/row_walker.h"
#include "pixels/vector_rows.h"
#include "serialise/binary_string_kernels.h"

namespace {

// Per lane: the bytes red, green, blue (2, 1, 0) of its four words, then zeros.
QVX_TARGET_AVX2 __m256i PackOrder() {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    return _mm256_broadcastsi128_si256(order);
}

// Per lane: four words from its twelve bytes, red, green, blue to bytes 2, 1, 0
// and a zero byte 3.
QVX_TARGET_AVX2 __m256i UnpackOrder() {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    return _mm256_broadcastsi128_si256(order);
}

}  // namespace

QVX_TARGET_AVX2 void PackRGB_avx2(const PixelView& picture, uint8_t* out) {
    if (picture.width <= 0) return;
    const __m256i order = PackOrder(), join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const int32_t whole = picture.width & -8;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint32_t* row = picture.row(y);
        for (int32_t x = 0; x < whole; x += 8, out += 24) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
            const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(p, order), join);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
        }
        PackRGB_ref(RowPart(picture, y, whole, picture.width), out);
        out += 3 * (picture.width - whole);
    }
}

// A large picture is written around the caches (its lines are not read in before
// they are overwritten), each row from its first pixel on a 32-byte boundary, the
// pixels before that by the plain form.
QVX_TARGET_AVX2 void UnpackRGB_avx2(const uint8_t* in, const PixelView& picture) {
    if (picture.width <= 0) return;
    const __m256i order = UnpackOrder(), part = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const bool around = WritesAroundCaches(picture);
    for (int32_t y = 0; y < picture.height; ++y) {
        uint32_t* row = picture.row(y);
        const int32_t head = around ? PixelsBeforeBoundary(row, 32, picture.width) : 0;
        UnpackRGB_ref(in, RowPart(picture, y, 0, head));
        in += 3 * head;
        const int32_t whole = head + ((picture.width - head) & -8);
        for (int32_t x = head; x < whole; x += 8, in += 24) {
            // Exactly the 24 bytes of the eight pixels are read.
            const __m256i bytes =
                _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 16)), 1);
            const __m256i words = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, part), order);
            if (around)
                StoreAround(row + x, words);
            else
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), words);
        }
        UnpackRGB_ref(in, RowPart(picture, y, whole, picture.width));
        in += 3 * (picture.width - whole);
    }
    if (around) _mm_sfence();
}
