// Sepia toning with SSE2 and AVX2, four or eight pixels per step. A pixel word
// masked with 0x00FF00FF holds blue and red as two 16-bit numbers, and shifted
// right by 8 first, green and the spare byte; _mm_madd_epi16 with the weight
// pairs (blue, red) and (green, 0) gives each pixel's sum in one 32-bit lane.
#include <immintrin.h>

#include "filters/sepia_kernels.h"
#include "pixels/cpu_level.h"

namespace {

struct Lanes {
    int32_t blueRed, greenSpare;        // weight pairs as madd takes them
    int32_t offsetBlue, offsetGreen, offsetRed;  // limited to +-65536
};

int32_t WeightPair(int32_t low, int32_t high) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) | static_cast<uint32_t>(high) << 16);
}

int32_t LimitedOffset(int32_t offset) { return offset > 65536 ? 65536 : offset < -65536 ? -65536 : offset; }

bool Fits16(int32_t weight) { return weight >= INT16_MIN && weight <= INT16_MAX; }

// False when a weight does not fit 16 bits.
bool LanesOf(const SepiaTone& tone, Lanes& lanes) {
    if (!Fits16(tone.weightRed) || !Fits16(tone.weightGreen) || !Fits16(tone.weightBlue)) return false;
    lanes = {WeightPair(tone.weightBlue, tone.weightRed), WeightPair(tone.weightGreen, 0),
             LimitedOffset(tone.offsetBlue), LimitedOffset(tone.offsetGreen), LimitedOffset(tone.offsetRed)};
    return true;
}

}  // namespace

void SepiaTone_sse2(PixelView source, PixelView destination, FilterBounds bounds, const SepiaTone& tone) {
    Lanes lanes;
    if (!LanesOf(tone, lanes)) return SepiaTone_ref(source, destination, bounds, tone);
    const __m128i pairs = _mm_set1_epi32(0x00FF00FF), blueRed = _mm_set1_epi32(lanes.blueRed),
                  greenSpare = _mm_set1_epi32(lanes.greenSpare), roundUp = _mm_set1_epi32(1023);
    const __m128i offsetBlue = _mm_set1_epi32(lanes.offsetBlue), offsetGreen = _mm_set1_epi32(lanes.offsetGreen),
                  offsetRed = _mm_set1_epi32(lanes.offsetRed), zero = _mm_setzero_si128();
    const int32_t x = ForWholeRegionVectors<4>(
        [&](const uint32_t* in, uint32_t* out) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(p, pairs), blueRed),
                                              _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(p, 8), pairs), greenSpare));
            // Toward zero: negative sums get 1023 added before the arithmetic shift.
            const __m128i grey =
                _mm_srai_epi32(_mm_add_epi32(sum, _mm_and_si128(_mm_srai_epi32(sum, 31), roundUp)), 10);
            // Saturating packs clamp to 0..255: bytes B0..B3 G0..G3 R0..R3 0 0 0 0,
            // then interleaved into pixels.
            const __m128i planes = _mm_packus_epi16(
                _mm_packs_epi32(_mm_add_epi32(grey, offsetBlue), _mm_add_epi32(grey, offsetGreen)),
                _mm_packs_epi32(_mm_add_epi32(grey, offsetRed), zero));
            const __m128i blueGreen = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 4));
            const __m128i redSpare = _mm_unpacklo_epi8(_mm_srli_si128(planes, 8), _mm_srli_si128(planes, 12));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(blueGreen, redSpare));
        },
        source, destination, bounds);
    FinishRegionColumns(SepiaTone_ref, source, destination, bounds, x, tone);
}

QVX_TARGET_AVX2 void SepiaTone_avx2(PixelView source, PixelView destination, FilterBounds bounds,
                                    const SepiaTone& tone) {
    Lanes lanes;
    if (!LanesOf(tone, lanes)) return SepiaTone_ref(source, destination, bounds, tone);
    const __m256i pairs = _mm256_set1_epi32(0x00FF00FF), blueRed = _mm256_set1_epi32(lanes.blueRed),
                  greenSpare = _mm256_set1_epi32(lanes.greenSpare), roundUp = _mm256_set1_epi32(1023);
    const __m256i offsetBlue = _mm256_set1_epi32(lanes.offsetBlue), offsetGreen = _mm256_set1_epi32(lanes.offsetGreen),
                  offsetRed = _mm256_set1_epi32(lanes.offsetRed), zero = _mm256_setzero_si256();
    // Packs and unpacks work within 128-bit halves, each half four pixels.
    const int32_t x = ForWholeRegionVectors<8>(
        [&](const uint32_t* in, uint32_t* out) QVX_TARGET_AVX2 {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
            const __m256i sum =
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(p, pairs), blueRed),
                                 _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(p, 8), pairs), greenSpare));
            const __m256i grey =
                _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_and_si256(_mm256_srai_epi32(sum, 31), roundUp)), 10);
            const __m256i planes = _mm256_packus_epi16(
                _mm256_packs_epi32(_mm256_add_epi32(grey, offsetBlue), _mm256_add_epi32(grey, offsetGreen)),
                _mm256_packs_epi32(_mm256_add_epi32(grey, offsetRed), zero));
            const __m256i blueGreen = _mm256_unpacklo_epi8(planes, _mm256_srli_si256(planes, 4));
            const __m256i redSpare = _mm256_unpacklo_epi8(_mm256_srli_si256(planes, 8), _mm256_srli_si256(planes, 12));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi16(blueGreen, redSpare));
        },
        source, destination, bounds);
    FinishRegionColumns(SepiaTone_ref, source, destination, bounds, x, tone);
}
