// The two convolution passes with SSE2, AVX2 and AVX-512. Both passes write spans of
// pixels whose windows lie side by side: output i of a span reads the window at
// window + 4 i, stepping `stride` bytes per tap (4 along a row, the row step down
// a column). Each pixel and channel is one double lane that adds its products in
// tap order from 0.0, as ConvolvePixel does; pixels past the last whole vector go
// to ConvolvePixel itself, or (in the integer and the AVX-512 spans) to one more
// vector that overlaps the last. AVX-512 widens each sample once (see below). Taps
// that are whole numbers over a power of two take the integer spans instead,
// written in the shared vector operations but for the AVX-512 one of byte weights,
// whose multiply-adds of bytes and masked stores no other kernel has.
//
// The double spans stay in raw intrinsics: their cost is in how the operations
// fall on the processor's units, which the AVX-512 forms choose one by one (an add
// rounded toward zero as the truncation, shifts across two registers for the
// samples along a row, byte widening by integer logic or byte shuffles), and the shared operations
// have none of these. Where the time goes, on a Zen 5 at 3.56 GHz: the double
// arithmetic is fixed by the reference's order (count products and count - 1 sums
// per channel, no fused multiply-add), so five taps take 15 multiplies and 15 adds
// (12 sums and the 3 truncations) per 8 pixels, on two multipliers and two adders:
// at least 7.5 cycles per 8 pixels a pass, about 1 cycle a pixel. The rows pass
// runs at about 2.2 cycles a pixel in the cache and the columns pass at about the
// same, the rest being the shifts, packs and the stores of the widened samples,
// which share the same four units; for large pictures memory adds about a third.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "filters/convolution_kernels.h"
#include "pixels/cpu_level.h"
#include "pixels/filter_bounds.h"
#include "pixels/vector_ops.h"

namespace {

struct Span {
    const uint8_t* window;  // of the first output pixel
    intptr_t stride;
    const uint32_t* centre;
    uint32_t* out;
    int32_t count;  // output pixels
};

// Masks of the bytes the pass computes and of those taken from the centre.
struct ChannelMasks {
    uint32_t computed, fromCentre;
    bool byte[3];  // blue, green, red computed
};

ChannelMasks MasksOf(uint32_t channels) {
    ChannelMasks m{0, 0, {(channels & kConvolveBlue) != 0, (channels & kConvolveGreen) != 0,
                          (channels & kConvolveRed) != 0}};
    for (int byte = 0; byte < 3; ++byte) (m.byte[byte] ? m.computed : m.fromCentre) |= 0xFFu << (8 * byte);
    return m;
}

// The vector of n pixels after the one at `at`, of pixels up to `end`: the last
// pixels that fill no whole vector are done by one more vector of the last n, whose
// first ones it writes again with the very same words (the input and the output
// share no pixels, and the spare byte it keeps is the one kept before).
inline int32_t NextVector(int32_t at, int32_t end, int32_t n) {
    return at + n < end && at + 2 * n > end ? end - n : at + n;
}

void FinishSpan(const Span& span, int32_t first, const double* taps, int32_t tapCount, uint32_t channels) {
    for (int32_t i = first; i < span.count; ++i)
        span.out[i] = ConvolvePixel(span.window + 4 * static_cast<intptr_t>(i), span.stride, taps, tapCount, channels,
                                    span.centre[i], span.out[i]);
}


inline __m128i Combine(__m128i computed, const uint32_t* centre, const uint32_t* previous, const ChannelMasks& m,
                       __m128i loaded(const uint32_t*)) {
    const __m128i fromCentre = _mm_and_si128(loaded(centre), _mm_set1_epi32(static_cast<int32_t>(m.fromCentre)));
    const __m128i spare = _mm_and_si128(loaded(previous), _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
    return _mm_or_si128(_mm_or_si128(computed, fromCentre), spare);
}

inline __m128i Load2(const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// ChannelFromDouble for each lane: max(v, 0) gives 0 for NaN, and what is left
// truncates exactly.
inline __m128i ChannelsSse2(__m128d sum) {
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(sum, _mm_setzero_pd()), _mm_set1_pd(255.0)));
}

QVX_TARGET_AVX2 inline __m128i ChannelsAvx2(__m256d sum) {
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(sum, _mm256_setzero_pd()), _mm256_set1_pd(255.0)));
}

// Two pixels per step: their samples' bytes as two double lanes per channel.
void SpanSse2(const Span& span, const double* taps, int32_t count, uint32_t channels) {
    const ChannelMasks m = MasksOf(channels);
    const __m128i byteMask = _mm_set1_epi32(255);
    int32_t i = 0;
    for (; i + 2 <= span.count; i += 2) {
        const uint8_t* window = span.window + 4 * static_cast<intptr_t>(i);
        __m128i computed = _mm_setzero_si128();
        for (int byte = 0; byte < 3; ++byte) {
            if (!m.byte[byte]) continue;
            __m128d sum = _mm_setzero_pd();
            const uint8_t* sample = window;
            for (int32_t k = 0; k < count; ++k, sample += span.stride) {
                const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sample));
                const __m128d value = _mm_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(words, 8 * byte), byteMask));
                sum = _mm_add_pd(sum, _mm_mul_pd(value, _mm_set1_pd(taps[k])));
            }
            computed = _mm_or_si128(computed, _mm_slli_epi32(ChannelsSse2(sum), 8 * byte));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(span.out + i),
                         Combine(computed, span.centre + i, span.out + i, m, Load2));
    }
    FinishSpan(span, i, taps, count, channels);
}

// Eight pixels per step, two groups of four double lanes per channel, so that
// six sums are under way at once.
QVX_TARGET_AVX2 void SpanAvx2(const Span& span, const double* taps, int32_t count, uint32_t channels) {
    const ChannelMasks m = MasksOf(channels);
    int32_t i = 0;
    for (; i + 8 <= span.count; i += 8) {
        const uint8_t* window = span.window + 4 * static_cast<intptr_t>(i);
        __m128i computedLow = _mm_setzero_si128(), computedHigh = _mm_setzero_si128();
        for (int byte = 0; byte < 3; ++byte) {
            if (!m.byte[byte]) continue;
            __m256d low = _mm256_setzero_pd(), high = _mm256_setzero_pd();
            const uint8_t* sample = window;
            for (int32_t k = 0; k < count; ++k, sample += span.stride) {
                const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sample));
                const __m256i values = _mm256_and_si256(_mm256_srli_epi32(words, 8 * byte), _mm256_set1_epi32(255));
                const __m256d tap = _mm256_broadcast_sd(taps + k);
                low = _mm256_add_pd(low, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(values)), tap));
                high = _mm256_add_pd(high, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(values, 1)), tap));
            }
            computedLow = _mm_or_si128(computedLow, _mm_slli_epi32(ChannelsAvx2(low), 8 * byte));
            computedHigh = _mm_or_si128(computedHigh, _mm_slli_epi32(ChannelsAvx2(high), 8 * byte));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(span.out + i),
                         Combine(computedLow, span.centre + i, span.out + i, m, Load4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(span.out + i + 4),
                         Combine(computedHigh, span.centre + i + 4, span.out + i + 4, m, Load4));
    }
    FinishSpan(span, i, taps, count, channels);
}

// The reference's walks, one span per row; `spanKernel(span)` computes a span.
template <typename SpanKernel>
inline void Rows(const PixelView& in, const PixelView& out, int32_t count, SpanKernel spanKernel) {
    const int32_t half = count / 2;
    if (half > in.width - 2 * half) return;
    for (int32_t y = 0; y < in.height; ++y) {
        const uint32_t* source = in.row(y);
        spanKernel(Span{reinterpret_cast<const uint8_t*>(source), 4, source + half, out.row(y) + half,
                        in.width - 3 * half + 1});
    }
}

template <typename SpanKernel>
inline void Columns(const PixelView& in, const PixelView& out, int32_t count, SpanKernel spanKernel) {
    const int32_t half = count / 2;
    for (int32_t y = half; y <= in.height - 2 * half; ++y)
        spanKernel(Span{reinterpret_cast<const uint8_t*>(in.row(y - half)), in.step, in.row(y), out.row(y), in.width});
}

// A double span kernel with its taps bound.
using DoubleSpan = void (*)(const Span&, const double*, int32_t, uint32_t);
struct WithTaps {
    DoubleSpan kernel;
    const double* taps;
    int32_t count;
    uint32_t channels;
    void operator()(const Span& span) const { kernel(span, taps, count, channels); }
};

// Integer spans. Each pixel's bytes are widened to 16 bits with those of the same
// pixel one tap further on interleaved beside them, so that one multiply-add of
// 16-bit pairs (pmaddwd) adds two taps' products into a 32-bit lane per channel;
// an odd last tap pairs with weight 0. Integer sums are exact in any order, and
// below 2^28 in magnitude (IntegerTapsOf), so they cannot overflow. The spare
// byte's lane is computed too and dropped. Shifted right arithmetically, the sums
// clamp to 0..255 by the two saturating packs (to 16 bits signed, then to bytes
// unsigned), which is the reference's clamp of the shifted sum.

// Weights k and k + 1 in the two halves of one 32-bit lane.
inline int32_t WeightPair(const IntegerTaps& taps, int32_t k) {
    return static_cast<int32_t>(static_cast<uint16_t>(taps.weights[k]) |
                                static_cast<uint32_t>(static_cast<uint16_t>(taps.weights[k + 1])) << 16);
}

// Four (SSE2), eight (AVX2) or sixteen (AVX-512) pixels per step: sum0 .. sum3
// hold the four channels of pixels 0 .. 3, in each 128-bit half or quarter, which
// the packs, working within those, keep in order.
template <typename V>
[[gnu::always_inline]] inline void IntegerSpan(const Span& span, const IntegerTaps& taps, uint32_t channels) {
    const ChannelMasks m = MasksOf(channels);
    const int32_t pairs = (taps.count + 1) / 2;
    const bool odd = taps.count % 2 != 0;
    V weights[kMaxTaps / 2];
    for (int32_t j = 0; j < pairs; ++j) weights[j] = Splat<V>(WeightPair(taps, 2 * j));
    const __m128i shift = _mm_cvtsi32_si128(taps.shift);
    const V zero = Zero<V>(), computedMask = Splat<V>(static_cast<int32_t>(m.computed)),
            fromCentreMask = Splat<V>(static_cast<int32_t>(m.fromCentre)),
            spareMask = Splat<V>(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + kPixelsIn<V> <= span.count; i = NextVector(i, span.count, kPixelsIn<V>)) {
        const uint8_t* sample = span.window + 4 * static_cast<intptr_t>(i);
        V sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
        for (int32_t j = 0; j < pairs; ++j, sample += 2 * span.stride) {
            const V first = Load<V>(reinterpret_cast<const uint32_t*>(sample));
            const V second =
                odd && j == pairs - 1 ? zero : Load<V>(reinterpret_cast<const uint32_t*>(sample + span.stride));
            const V low = InterleaveLow8(first, second), high = InterleaveHigh8(first, second);
            sum0 = Add32(sum0, MultiplyAdd16(InterleaveLow8(low, zero), weights[j]));
            sum1 = Add32(sum1, MultiplyAdd16(InterleaveHigh8(low, zero), weights[j]));
            sum2 = Add32(sum2, MultiplyAdd16(InterleaveLow8(high, zero), weights[j]));
            sum3 = Add32(sum3, MultiplyAdd16(InterleaveHigh8(high, zero), weights[j]));
        }
        const V words01 = PackSigned32(ShiftRightSigned32By(sum0, shift), ShiftRightSigned32By(sum1, shift));
        const V words23 = PackSigned32(ShiftRightSigned32By(sum2, shift), ShiftRightSigned32By(sum3, shift));
        const V computed = And(PackUnsigned16(words01, words23), computedMask);
        const V fromCentre = And(Load<V>(span.centre + i), fromCentreMask);
        const V spare = And(Load<V>(span.out + i), spareMask);
        Store(span.out + i, Or(Or(computed, fromCentre), spare));
    }
    FinishSpan(span, i, taps.taps, taps.count, channels);
}

void IntegerSpanSse2(const Span& span, const IntegerTaps& taps, uint32_t channels) {
    IntegerSpan<__m128i>(span, taps, channels);
}

QVX_TARGET_AVX2 void IntegerSpanAvx2(const Span& span, const IntegerTaps& taps, uint32_t channels) {
    IntegerSpan<__m256i>(span, taps, channels);
}

QVX_TARGET_AVX512 void IntegerSpanAvx512(const Span& span, const IntegerTaps& taps, uint32_t channels) {
    IntegerSpan<__m512i>(span, taps, channels);
}

// For taps with byteWeights: sixteen pixels per step, each tap's products added by
// multiply-adds of the samples' unsigned bytes with signed byte weights (vpmaddubsw,
// which adds the products of byte pairs 0-1 and 2-3 of each pixel into 16-bit
// lanes): one with the weight beside 0 (blue x K + green x 0, red x K + spare x 0)
// and one with 0 beside it (green, spare), so that the samples need no widening
// nor interleaving. Neither the products nor any sum of them saturates or wraps
// (see IntegerTapsOf). The sums, shifted right arithmetically, pack to bytes
// clamped to 0..255 (in each 128-bit quarter blue and red of four pixels, then
// green and spare), which one byte shuffle puts back in the pixels' order.
struct ByteWeights {
    __m512i blueRed[kMaxTaps], greenSpare[kMaxTaps];  // the weight in the low, the high byte of each 16-bit lane
    __m512i computed;                                 // the bytes of the channels computed
    __m128i shift;
    int32_t count;
    QVX_TARGET_AVX512 ByteWeights(const IntegerTaps& taps, uint32_t channels)
        : computed(_mm512_set1_epi32(static_cast<int32_t>(MasksOf(channels).computed))),
          shift(_mm_cvtsi32_si128(taps.shift)), count(taps.count) {
        for (int32_t k = 0; k < count; ++k) {
            const uint8_t weight = static_cast<uint8_t>(taps.weights[k]);
            blueRed[k] = _mm512_set1_epi16(weight);
            greenSpare[k] = _mm512_set1_epi16(static_cast<int16_t>(weight << 8));
        }
    }
};

// Pixels k .. k + 15 of the 32 in low and high, k a constant below 8.
QVX_TARGET_AVX512 inline __m512i PixelsFrom(__m512i low, __m512i high, int32_t k) {
    switch (k) {
        case 0: return low;
        case 1: return _mm512_maskz_alignr_epi32(0xFFFF, high, low, 1);
        case 2: return _mm512_maskz_alignr_epi32(0xFFFF, high, low, 2);
        case 3: return _mm512_maskz_alignr_epi32(0xFFFF, high, low, 3);
        case 4: return _mm512_maskz_alignr_epi32(0xFFFF, high, low, 4);
        case 5: return _mm512_maskz_alignr_epi32(0xFFFF, high, low, 5);
        case 6: return _mm512_maskz_alignr_epi32(0xFFFF, high, low, 6);
        default: return _mm512_maskz_alignr_epi32(0xFFFF, high, low, 7);
    }
}

// Count is the number of taps where it is fixed (the loop then unrolls, and the
// weights stay in registers), or 0. Along a row with Count fixed (below 8), the
// samples of tap k are pixels k .. k + 15 of two registers, shifted across them:
// count loads that cross cache lines took a third longer.
template <int32_t Count, bool AlongRow>
QVX_TARGET_AVX512 void ByteWeightSpanAvx512(const Span& span, const ByteWeights& weights, const IntegerTaps& taps,
                                            uint32_t channels) {
    const int32_t count = Count ? Count : weights.count, half = count / 2;
    // Copied, so that the stores (which might alias them) do not have them reloaded.
    __m512i blueRedWeight[Count ? Count : kMaxTaps], greenSpareWeight[Count ? Count : kMaxTaps];
    for (int32_t k = 0; k < count; ++k) blueRedWeight[k] = weights.blueRed[k], greenSpareWeight[k] = weights.greenSpare[k];
    const __m512i computedBytes = weights.computed;
    const __m128i shift = weights.shift;
    // Bytes b0 r0 b1 r1 b2 r2 b3 r3 g0 s0 g1 s1 ... of a quarter as b0 g0 r0 s0 b1 ...
    const __m512i order = _mm512_set4_epi32(0x0F070E06, 0x0D050C04, 0x0B030A02, 0x09010800);
    // A first register where the windows do not start a cache line, then whole lines.
    const int32_t skew = static_cast<int32_t>(reinterpret_cast<uintptr_t>(span.window) / 4 % 16);
    const int32_t aligned = skew ? std::min(16 - skew, span.count - 16) : 0;
    int32_t i = 0;
    for (; i + 16 <= span.count; i = i == 0 && aligned > 0 ? aligned : NextVector(i, span.count, 16)) {
        const uint8_t* sample = span.window + 4 * static_cast<intptr_t>(i);
        __m512i blueRed = _mm512_setzero_si512(), greenSpare = blueRed, centre = blueRed;
        __m512i low = blueRed, high = blueRed;
        if constexpr (Count && AlongRow) {
            // Of the second register only the pixels the windows reach, so as not to read
            // past the row (the masked-off lanes are not read).
            low = _mm512_loadu_si512(sample);
            high = _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << (Count - 1)) - 1), sample + 64);
        }
#pragma GCC unroll 20
        for (int32_t k = 0; k < count; ++k, sample += span.stride) {
            const __m512i samples = Count && AlongRow ? PixelsFrom(low, high, k) : _mm512_loadu_si512(sample);
            if (k == half) centre = samples;  // the window's centre is its sample `half`
            blueRed = _mm512_add_epi16(blueRed, _mm512_maddubs_epi16(samples, blueRedWeight[k]));
            greenSpare = _mm512_add_epi16(greenSpare, _mm512_maddubs_epi16(samples, greenSpareWeight[k]));
            // The sums added to in tap order: GCC otherwise adds the products up as a
            // tree, whose partial sums the 32-bit build's eight registers cannot hold;
            // spilled, they cost a fifth of the pass's time there (none on x86-64).
            asm("" : "+v"(blueRed), "+v"(greenSpare));
        }
        const __m512i packed = _mm512_packus_epi16(_mm512_maskz_sra_epi16(~0u, blueRed, shift),
                                                   _mm512_maskz_sra_epi16(~0u, greenSpare, shift));
        const __m512i computed = _mm512_shuffle_epi8(packed, order);
        // The computed bytes, the centre's elsewhere (a ternary logic of 0xCA takes its
        // second operand where the first has ones), stored but for the spare bytes.
        _mm512_mask_storeu_epi8(span.out + i, 0x7777777777777777u,
                                _mm512_ternarylogic_epi32(computedBytes, computed, centre, 0xCA));
    }
    FinishSpan(span, i, taps.taps, taps.count, channels);
}

// A pass's AVX-512 integer spans for these taps.
class IntegerSpansAvx512 {
public:
    QVX_TARGET_AVX512 IntegerSpansAvx512(const IntegerTaps& taps, uint32_t channels, bool alongRow)
        : taps_(taps), channels_(channels), bytes_(taps, channels),
          byteSpan_(alongRow ? ByteSpanFor<true>(taps.count) : ByteSpanFor<false>(taps.count)) {}
    QVX_TARGET_AVX512 void operator()(const Span& span) const {
        if (taps_.byteWeights)
            byteSpan_(span, bytes_, taps_, channels_);
        else
            IntegerSpanAvx512(span, taps_, channels_);
    }

private:
    using ByteSpan = void (*)(const Span&, const ByteWeights&, const IntegerTaps&, uint32_t);
    template <bool AlongRow>
    static ByteSpan ByteSpanFor(int32_t count) {
        switch (count) {
            case 3: return ByteWeightSpanAvx512<3, AlongRow>;
            case 5: return ByteWeightSpanAvx512<5, AlongRow>;
            case 7: return ByteWeightSpanAvx512<7, AlongRow>;
            default: return ByteWeightSpanAvx512<0, AlongRow>;
        }
    }
    const IntegerTaps& taps_;
    uint32_t channels_;
    ByteWeights bytes_;
    ByteSpan byteSpan_;
};

// AVX-512: eight pixels per step, one register of double lanes per channel, from
// samples widened once into planes of doubles (one per channel, `planeStep` apart).
// A sum starts from the first product rather than from 0.0 plus it: the two differ
// only in the sign of a zero, which later additions either keep a zero or drop,
// and a zero of either sign becomes channel 0. Conversions, max and min are written
// with every lane selected: GCC 12 warns on its header's plain forms, which start
// from an undefined value.
constexpr __mmask8 kAllLanes = 0xFF;

// Pixels 0 .. 7 into lanes 0 .. 7 of the planes of blue, green and red (all three:
// the sums run without a test, and the bytes of channels not computed are dropped
// at the end), in either of two exact ways. Along the rows each byte goes into the
// low bits of 2^52, whose double less 2^52 is the byte: lighter on the
// floating-point adders than a conversion.
QVX_TARGET_AVX512 inline void Widen8(const uint32_t* pixels, double* blue, intptr_t planeStep) {
    const __m512i words = _mm512_maskz_cvtepu32_epi64(kAllLanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)));
    const __m512i twoTo52 = _mm512_set1_epi64(0x4330000000000000);
    for (int byte = 0; byte < 3; ++byte) {
        // (shifted & 255) | 2^52, as one logic operation
        const __m512i biased =
            _mm512_ternarylogic_epi64(_mm512_maskz_srli_epi64(kAllLanes, words, 8 * byte), _mm512_set1_epi64(255), twoTo52, 0xEA);
        _mm512_storeu_pd(blue + byte * planeStep,
                        _mm512_sub_pd(_mm512_castsi512_pd(biased), _mm512_castsi512_pd(twoTo52)));
    }
}

// Down the columns one byte shuffle per channel moves its byte of each pixel to the
// low byte of the pixel's word and clears the rest (an index with its top bit set
// gives 0), and one conversion makes the eight words doubles: measured against
// Widen8, the columns pass took 5 to 15 % less time, and the rows pass the same
// (x86-64) or 2 % more (i686).
QVX_TARGET_AVX512 inline void Widen8ByShuffles(const uint32_t* pixels, double* blue, intptr_t planeStep) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    for (int byte = 0; byte < 3; ++byte) {
        const __m256i select = _mm256_add_epi32(_mm256_setr_epi32(0, 4, 8, 12, 0, 4, 8, 12),
                                                _mm256_set1_epi32(static_cast<int32_t>(0x80808000u) | byte));
        _mm512_storeu_pd(blue + byte * planeStep,
                         _mm512_maskz_cvtepi32_pd(kAllLanes, _mm256_shuffle_epi8(words, select)));
    }
}

QVX_TARGET_AVX512 inline __m256i ChannelsAvx512(__m512d sum) {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d low = _mm512_mask_max_pd(zero, kAllLanes, sum, zero);
    const __m512d clamped = _mm512_mask_min_pd(zero, kAllLanes, low, _mm512_set1_pd(255.0));
    return _mm512_mask_cvttpd_epi32(_mm256_setzero_si256(), kAllLanes, clamped);
}

// Sums below 2^30 in magnitude: taps finite with 255 x the sum of their magnitudes
// below that. (Each partial sum is then below it too, rounding aside.)
[[maybe_unused]] bool SumsAreSmall(const double* taps, int32_t count) {
    double most = 0.0;
    for (int32_t k = 0; k < count; ++k) most += std::fabs(taps[k]);
    return most * 255.0 < 0x1p30;  // false for NaN and infinities
}

// For such sums, ChannelFromDouble of each lane in three operations fewer: s plus
// 1.5 x 2^52, rounded toward zero, is 1.5 x 2^52 + floor(s) exactly (a positive
// number in 2^52 .. 2^53, where doubles are the integers), so its low 32 bits hold
// floor(s) as a signed number. That is the truncation for s >= 0; for s < 0 it is
// negative, and so is clamped to 0 like the truncation. The saturating packs clamp
// to 0..255. The result holds blue, green and red of pixels 0 .. 7 in bytes 0..2
// of each word (byte 3 is red again).
QVX_TARGET_AVX512 inline __m256i FloorsOfSmallSums(__m512d sum) {
    const __m512d biased = _mm512_maskz_add_round_pd(kAllLanes, sum, _mm512_set1_pd(0x1.8p52),
                                                        _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm512_maskz_cvtepi64_epi32(kAllLanes, _mm512_castpd_si512(biased));  // the low halves of the lanes
}

QVX_TARGET_AVX512 inline __m256i PixelsOfSmallSums(__m512d blue, __m512d green, __m512d red) {
    const __m256i r = FloorsOfSmallSums(red);
    const __m256i words = _mm256_packs_epi32(FloorsOfSmallSums(blue), FloorsOfSmallSums(green)), reds = _mm256_packs_epi32(r, r);
    return PlanesToPixels(_mm256_packus_epi16(words, reds));
}

// Each tap in every lane.
struct WideTaps {
    __m512d tap[kMaxTaps];
    QVX_TARGET_AVX512 WideTaps(const double* taps, int32_t count) {
        for (int32_t k = 0; k < count; ++k) tap[k] = _mm512_set1_pd(taps[k]);
    }
};

// Outputs 0 .. 7: sample k of output i of a channel is sample(byte, k)[i]. The
// three channels' sums advance side by side, tap by tap, each adding its products
// in tap order (Sum8 drops those of channels not computed). `taps` holds each tap
// in every lane. Count is the number of taps where it is fixed (then the loops
// unroll and the taps stay in registers), or 0.
template <int32_t Count, typename Sample>
QVX_TARGET_AVX512 inline void SumWindows(Sample sample, const __m512d* taps, int32_t count, __m512d (&sum)[3]) {
    const int32_t n = Count ? Count : count;
    for (int byte = 0; byte < 3; ++byte) sum[byte] = _mm512_mul_pd(sample(byte, 0), taps[0]);
#pragma GCC unroll 20
    for (int32_t k = 1; k < n; ++k) {
        __m512d tap = taps[k];
        // In the loop the tap is loaded once for the three channels, not once each
        // (the 32-bit build's rows pass measured 3 % faster).
        if constexpr (Count == 0) asm("" : "+v"(tap));
        for (int byte = 0; byte < 3; ++byte) sum[byte] = _mm512_add_pd(sum[byte], _mm512_mul_pd(sample(byte, k), tap));
    }
}

template <int32_t Count, bool SmallSums, typename Sample>
QVX_TARGET_AVX512 inline void Sum8(Sample sample, const __m512d* taps, int32_t count, const ChannelMasks& m,
                                   const uint32_t* centre, uint32_t* out) {
    __m512d sum[3];
    SumWindows<Count>(sample, taps, count, sum);
    // The sums as channel bytes, into the words at `out`.
    __m256i computed;
    if (SmallSums) {
        computed = PixelsOfSmallSums(sum[0], sum[1], sum[2]);
    } else {
        computed = ChannelsAvx512(sum[0]);
        for (int byte = 1; byte < 3; ++byte)
            computed = _mm256_or_si256(computed, _mm256_slli_epi32(ChannelsAvx512(sum[byte]), 8 * byte));
    }
    if (m.fromCentre == 0) {
        // Every channel computed: the words stored but for their spare bytes, by a
        // mask of 32 bits. The 32-bit build writes one of 64 bits to memory in two
        // halves and loads it whole, which waits for both to leave the store
        // buffer: its rows pass took a sixth longer so.
        _mm256_mask_storeu_epi8(out, 0x77777777u, computed);
        return;
    }
    computed = _mm256_and_si256(computed, _mm256_set1_epi32(static_cast<int32_t>(m.computed)));
    const __m256i fromCentre = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre)),
                                                _mm256_set1_epi32(static_cast<int32_t>(m.fromCentre)));
    const __m256i spare = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(out)),
                                           _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(_mm256_or_si256(computed, fromCentre), spare));
}

// plane[k .. k + 7], from the whole registers at plane + 8 j: a load that crosses
// a cache line takes both of the two loads a cycle, a shift of two registers does
// not. k must be a constant.
QVX_TARGET_AVX512 inline __m512d Shifted(const double* plane, int32_t k) {
    const double* base = plane + (k & ~7);
    const __m512i low = _mm512_castpd_si512(_mm512_loadu_pd(base));
    if ((k & 7) == 0) return _mm512_castsi512_pd(low);
    const __m512i high = _mm512_castpd_si512(_mm512_loadu_pd(base + 8));
    switch (k & 7) {
        case 1: return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, high, low, 1));
        case 2: return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, high, low, 2));
        case 3: return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, high, low, 3));
        case 4: return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, high, low, 4));
        case 5: return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, high, low, 5));
        case 6: return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, high, low, 6));
        default: return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, high, low, 7));
    }
}

constexpr int32_t kChunk = 512;                   // output pixels per chunk, a multiple of 8
constexpr int32_t kChunkPlane = kChunk + 24;      // and kMaxTaps - 1 more samples, in whole registers

// Sample k of channel `byte` of 8 outputs along a row, from planes of widened
// samples PlaneStep doubles apart (a chunk's, or a strip's in the fused passes).
// With Shift (k a constant), the odd k are loaded and the even ones shifted: the
// shifts share two vector units with the multiplies and adds, the loads that
// cross a cache line take two of the load slots, and taken half and half the
// fused passes measured 5 % faster than all shifted (at 640 x 480, Zen 5).
template <bool Shift, int32_t PlaneStep>
struct PlaneSamples {
    const double* at;
    QVX_TARGET_AVX512 __m512d operator()(int byte, int32_t k) const {
        const double* plane = at + byte * PlaneStep;
        return Shift && k % 2 == 0 ? Shifted(plane, k) : _mm512_loadu_pd(plane + k);
    }
};

// The same from the windows of the ring, down the columns.
struct WindowSamples {
    const double* const (&windows)[3][kMaxTaps];
    int32_t x;
    QVX_TARGET_AVX512 __m512d operator()(int byte, int32_t k) const { return _mm512_loadu_pd(windows[byte][k] + x); }
};

// Along a row each sample lies in `count` windows: the span goes in chunks whose
// samples are widened once.
template <int32_t Count, bool SmallSums>
QVX_TARGET_AVX512 void RowSpanAvx512(const Span& span, const double* taps, int32_t count, uint32_t channels) {
    const ChannelMasks m = MasksOf(channels);
    const WideTaps wide(taps, count);
    alignas(64) double planes[3 * kChunkPlane];
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(span.window);
    int32_t i = 0;
    while (span.count - i >= 8) {
        // Chunks of at least 8; a chunk's last pixels that fill no whole register are
        // done by one more register of its last 8, whose first ones it writes again
        // with the very same words.
        int32_t n = std::min(kChunk, span.count - i);
        if (span.count - i - n > 0 && span.count - i - n < 8) n -= 8;
        const int32_t samples = n + count - 1;
        // The next chunk's pixels and the words it writes (whose spare bytes it
        // keeps), fetched while this one is summed: for pictures larger than the
        // caches the pass took a third longer left to the processor's own prefetch.
        for (int32_t a = i + n; a < std::min(i + n + kChunk, span.count); a += 16) {
            _mm_prefetch(reinterpret_cast<const char*>(pixels + a), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(span.out + a), _MM_HINT_T0);
        }
        int32_t j = 0;
        for (; j + 8 <= samples; j += 8) Widen8(pixels + i + j, planes + j, kChunkPlane);
        for (; j < samples; ++j)
            for (int byte = 0; byte < 3; ++byte) planes[byte * kChunkPlane + j] = (pixels[i + j] >> (8 * byte)) & 255;
        for (int32_t o = 0; o < n; o = NextVector(o, n, 8)) {
            const PlaneSamples<Count != 0, kChunkPlane> sample{planes + o};
            Sum8<Count, SmallSums>(sample, wide.tap, count, m, span.centre + i + o, span.out + i + o);
        }
        i += n;
    }
    FinishSpan(span, i, taps, count, channels);
}

// Down the columns a ring of the last `count` input rows, widened, so that each
// row is widened once. The pass goes in strips of about kStrip pixels, each from
// the top row to the bottom, so that a strip's ring stays in the first-level
// cache; the rows a few below are fetched ahead, which the processor's own
// prefetch, seeing short pieces of many rows, would not do. A strip's last pixels
// that fill no whole register are done by one more register of its last 8, whose
// first ones it writes again with the very same words. Without memory for the
// ring (or a whole register of pixels in a row), the AVX2 spans do the pass.
constexpr int32_t kStrip = 256;  // a multiple of 8
constexpr int32_t kFetchAhead = 4;  // rows
// Planes of a strip and its last pixels: 2112 bytes apart, as planes a multiple of
// 2 KB apart would fall into one or two groups of cache sets, too few for the
// 3 x count planes a sum reads.
constexpr std::size_t kStripPlane = kStrip + 8;
constexpr std::size_t kSlot = 3 * kStripPlane;  // doubles a widened row takes

// Sample k of channel `byte` for the window whose first row is in slot `first` of
// a ring of Count slots: with Count and `first` fixed, every plane lies at a fixed
// distance from one pointer.
template <int32_t Count, int32_t First>
struct RingSamples {
    const double* at;  // the ring, at the pixels' column in the strip
    QVX_TARGET_AVX512 __m512d operator()(int byte, int32_t k) const {
        return _mm512_loadu_pd(at + static_cast<std::size_t>((First + k) % Count) * kSlot + byte * kStripPlane);
    }
};

// One output row of a strip, columns left .. right - 1.
struct StripRow {
    const double* ring;
    const uint32_t* centre;
    uint32_t* target;
    int32_t left, right;
    // The register after the one at x: the last pixels by one overlapping register.
    int32_t next(int32_t x) const { return NextVector(x, right, 8); }
};

template <int32_t Count, bool SmallSums, int32_t First>
[[gnu::always_inline]] QVX_TARGET_AVX512 inline void SumStripRow(const StripRow& row, const __m512d* taps, const ChannelMasks& m) {
    for (int32_t x = row.left; x < row.right; x = row.next(x)) {
        const RingSamples<Count, First> sample{row.ring + (x - row.left)};
        Sum8<Count, SmallSums>(sample, taps, Count, m, row.centre + x, row.target + x);
    }
}

// SumStripRow for the window that starts in slot `first`.
template <int32_t Count, bool SmallSums, int32_t First = 0>
[[gnu::always_inline]] QVX_TARGET_AVX512 inline void SumStripRowFrom(int32_t first, const StripRow& row, const __m512d* taps, const ChannelMasks& m) {
    if constexpr (First + 1 < Count)
        if (first != First) return SumStripRowFrom<Count, SmallSums, First + 1>(first, row, taps, m);
    SumStripRow<Count, SmallSums, First>(row, taps, m);
}

// One output row of a strip from the ring, whose window starts at row `top`; `slot`
// gives the ring's slot of a row. Without a fixed count, the planes are found
// through a table of the window's rows.
template <int32_t Count, bool SmallSums, typename Slot>
[[gnu::always_inline]] QVX_TARGET_AVX512 inline void SumStripRowAt(int32_t top, const StripRow& row, const Slot& slot,
                                                                   const __m512d* taps, int32_t count,
                                                                   const ChannelMasks& m) {
    if constexpr (Count > 0) {
        SumStripRowFrom<Count, SmallSums>(top % Count, row, taps, m);
    } else {
        const double* windows[3][kMaxTaps];
        for (int byte = 0; byte < 3; ++byte)
            for (int32_t k = 0; k < count; ++k) windows[byte][k] = slot(top + k) + byte * kStripPlane;
        for (int32_t x = row.left; x < row.right; x = row.next(x)) {
            const WindowSamples sample{windows, x - row.left};
            Sum8<Count, SmallSums>(sample, taps, count, m, row.centre + x, row.target + x);
        }
    }
}

template <int32_t Count, bool SmallSums>
QVX_TARGET_AVX512 void ColumnsAvx512(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                                     uint32_t channels) {
    const int32_t half = count / 2;
    const WithTaps wide{SpanAvx2, taps, count, channels};
    if (half > in.height - 2 * half || in.width < 8) return Columns(in, out, count, wide);
    std::unique_ptr<double[]> memory(new (std::nothrow) double[kSlot * static_cast<std::size_t>(count) + 8]);
    if (!memory) return Columns(in, out, count, wide);
    double* const ring = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(memory.get()) + 63) & ~uintptr_t{63});
    const auto slot = [&](int32_t y) { return ring + kSlot * static_cast<std::size_t>(y % count); };
    const ChannelMasks m = MasksOf(channels);
    const WideTaps wideTaps(taps, count);
    const int32_t last = in.height - 3 * half + count - 1;  // the last row read
    for (int32_t left = 0; left < in.width;) {
        int32_t right = std::min(in.width, left + kStrip);
        if (in.width - right < 8) right = in.width;
        StripRow row{ring, nullptr, nullptr, left, right};
        // Row y is widened into slot y % count; from then on the window starting at
        // row y - count + 1 is whole, and gives output row y - count + 1 + half.
        for (int32_t y = 0; y <= last; ++y) {
            if (y + kFetchAhead <= last) {
                const char* ahead = reinterpret_cast<const char*>(in.row(y + kFetchAhead) + left);
                const int32_t written = y + kFetchAhead - count + 1 + half;
                const char* aheadOut = reinterpret_cast<const char*>(out.row(std::max(written, half)) + left);
                for (intptr_t at = 0; at < 4 * static_cast<intptr_t>(right - left); at += 64) {
                    _mm_prefetch(ahead + at, _MM_HINT_T0);
                    _mm_prefetch(aheadOut + at, _MM_HINT_T0);
                }
            }
            const uint32_t* source = in.row(y);
            for (int32_t x = left; x < right; x = row.next(x))
                Widen8ByShuffles(source + x, slot(y) + (x - left), kStripPlane);
            const int32_t top = y - count + 1;
            if (top < 0) continue;
            row.centre = in.row(top + half);
            row.target = out.row(top + half);
            SumStripRowAt<Count, SmallSums>(top, row, slot, wideTaps.tap, count, m);
        }
        left = right;
    }
}

// Both passes at once, for sources that are not the destination: the columns
// pass's strips, each walked down the picture, and for each row of a strip
// the rows pass's sums for the strip's columns, from the source's samples widened
// once, clamped to 0..255 and truncated as doubles (the same values as the bytes
// the rows pass writes, which the columns pass would widen again), straight into
// the ring's slot for the row; the columns the rows pass does not write take
// `between`'s. The columns pass reads the ring as ColumnsAvx512 does. A channel
// not computed is not computed by either pass: the columns pass takes it from
// the intermediate's pixel at the centre, kept in a ring of words (the source's
// pixels, or `between`'s where the rows pass writes none), and its doubles in the
// ring (zeros at first) are summed and dropped. For five taps and every channel,
// about 123 operations for 8 pixels against the separate passes' 144: the rows
// pass's pack to bytes (17) and the columns pass's widening (10) go, and the
// clamp and truncation as doubles (9) and the stores of the ring (3) come. At
// 4096 x 3072 it took about 7 % less time than the passes in bands, at 640 x 480
// about 8 % less.
constexpr int32_t kRowPlane = static_cast<int32_t>(kStripPlane) + 32;  // a strip's samples, in whole registers

// The intermediate's channel `byte` for 8 pixels from their windows' sums: max(s, 0)
// gives 0 for NaN, as ChannelFromDouble does, and what is within 0..255 truncates.
QVX_TARGET_AVX512 inline __m512d ChannelValues(__m512d sum) {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d low = _mm512_mask_max_pd(zero, kAllLanes, sum, zero);
    const __m512d clamped = _mm512_mask_min_pd(zero, kAllLanes, low, _mm512_set1_pd(255.0));
    return _mm512_maskz_roundscale_pd(kAllLanes, clamped, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// A strip reads about 1 KB of each source row and writes as much of a destination
// row, which the processor's own prefetch does not see coming: each step of the
// walk fetches what the step kFusedNear on reads and writes into the first-level
// cache, and in pictures of kFusedFarPixels or more, what the step kFusedFar on
// does into the second. Measured at 4096 x 3072 against one fetch 12 steps on,
// the two took about a tenth less time; at 640 x 480, where the picture is in the
// last-level cache, the far fetch took 7 % more.
constexpr int32_t kFusedNear = 6, kFusedFar = 16;
constexpr int64_t kFusedFarPixels = int64_t{1} << 20;
// The strips are walked in bands of rows, each strip keeping its own ring from one
// band to the next, so that the pages of a band's rows are still in the address
// translation caches when the next strip reads them: walked whole, each strip met
// each page anew. Bands of 16 rows measured best at 4096 x 3072 (8 to 256 tried),
// about a tenth faster than whole strips. Pictures so wide that the rings would
// take more than kFusedRingsBytes are walked a whole strip at a time, through one.
constexpr int32_t kFusedBand = 16;
constexpr std::size_t kFusedRingsBytes = std::size_t{4} << 20;

// Where the strips of a row end: every kStrip pixels, the last strip taking the
// row's last pixels when fewer than 8 would be left.
inline int32_t StripEnd(int32_t left, int32_t width) {
    const int32_t right = std::min(width, left + kStrip);
    return width - right < 8 ? width : right;
}

template <int32_t Count, bool SmallSums>
QVX_TARGET_AVX512 bool SeparableAvx512(const PixelView& source, const PixelView& between, const PixelView& destination,
                                       const double* horizontal, const double* vertical, int32_t count,
                                       uint32_t channels) {
    const int32_t n = Count ? Count : count, half = n / 2, width = source.width, height = source.height;
    const int32_t centreEnd = width - 2 * half + 1;  // the rows pass writes columns half .. centreEnd - 1
    if (centreEnd - half < 8 || half > height - 2 * half) return false;
    const bool words = channels % 8 != 7;
    int32_t strips = 0;
    for (int32_t left = 0; left < width; left = StripEnd(left, width)) ++strips;
    // Each strip's ring of widened rows, then (for channels not computed) its ring
    // of the intermediate's words, in whole cache lines; one row's planes of samples.
    const std::size_t ringDoubles = kSlot * static_cast<std::size_t>(n);
    const std::size_t stripDoubles = (ringDoubles + (words ? n * kStripPlane / 2 : 0) + 7) & ~std::size_t{7};
    const bool ringEach = 8 * stripDoubles * static_cast<std::size_t>(strips) <= kFusedRingsBytes;
    const int32_t rings = ringEach ? strips : 1;
    std::unique_ptr<double[]> memory(
        new (std::nothrow) double[stripDoubles * static_cast<std::size_t>(rings) + 3 * kRowPlane + 8]());
    if (!memory) return false;
    double* const ringMemory =
        reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(memory.get()) + 63) & ~uintptr_t{63});
    double* const planes = ringMemory + stripDoubles * static_cast<std::size_t>(rings);
    const ChannelMasks m = MasksOf(channels);
    const WideTaps across(horizontal, n), down(vertical, n);
    const int32_t last = height - 3 * half + n - 1;  // the last row read
    // The columns a strip's rows pass writes, and the first of the source's samples they read.
    const auto written = [&](int32_t left, int32_t right) {
        return std::pair{std::max(left, half), std::min(right, centreEnd)};
    };
    // Row y of strip `strip`: its rows-pass values into the strip's ring, then the
    // output row whose window that completes.
    const auto step = [&](int32_t strip, int32_t y) QVX_TARGET_AVX512 {
        const int32_t left = strip * kStrip, right = StripEnd(left, width);
        const auto [from, to] = written(left, right);
        const int32_t samples = to - from + n - 1;
        // Where the strips share one ring, a strip fills each slot before it reads
        // it, and the doubles it sums and drops are another strip's bytes, never NaN.
        double* const ring = ringMemory + stripDoubles * static_cast<std::size_t>(ringEach ? strip : 0);
        uint32_t* const centres = reinterpret_cast<uint32_t*>(ring + ringDoubles);
        const auto slot = [&](int32_t row) { return ring + kSlot * static_cast<std::size_t>(row % n); };
        const uint32_t* pixels = source.row(y) + from - half;
        double* const target = slot(y);
        if (from < to) {
            int32_t j = 0;
            for (; j + 8 <= samples; j += 8) Widen8(pixels + j, planes + j, kRowPlane);
            for (; j < samples; ++j)
                for (int byte = 0; byte < 3; ++byte) planes[byte * kRowPlane + j] = (pixels[j] >> (8 * byte)) & 255;
            const int32_t span = to - from;
            if (span < 8) {
                for (int32_t o = 0; o < span; ++o)
                    for (int byte = 0; byte < 3; ++byte) {
                        const double* sample = planes + byte * kRowPlane + o;
                        double sum = 0.0;
                        for (int32_t k = 0; k < n; ++k) sum += sample[k] * horizontal[k];
                        if (m.byte[byte]) target[byte * kStripPlane + (from - left) + o] = ChannelFromDouble(sum);
                    }
            }
            for (int32_t o = 0; span >= 8 && o < span; o = NextVector(o, span, 8)) {
                const PlaneSamples<Count != 0, kRowPlane> sample{planes + o};
                __m512d sum[3];
                SumWindows<Count>(sample, across.tap, n, sum);
                for (int byte = 0; byte < 3; ++byte)
                    if (m.byte[byte])
                        _mm512_storeu_pd(target + byte * kStripPlane + (from - left) + o, ChannelValues(sum[byte]));
            }
        }
        // The columns the rows pass leaves: `between`'s initial content.
        const uint32_t* sides = between.row(y);
        const auto side = [&](int32_t begin, int32_t end) {
            for (int32_t x = begin; x < end; ++x)
                for (int byte = 0; byte < 3; ++byte)
                    target[byte * kStripPlane + (x - left)] = (sides[x] >> (8 * byte)) & 255;
        };
        side(left, from < to ? from : right);
        side(from < to ? to : right, right);
        if (words) {
            // The intermediate's pixels, for the channels not computed, by a loop:
            // with calls to std::copy here the fused form of every channel
            // measured 5 % slower.
            uint32_t* centre = centres + kStripPlane * static_cast<std::size_t>(y % n);
            const uint32_t* own = source.row(y);
            for (int32_t x = left; x < right; ++x) centre[x - left] = x >= from && x < to ? own[x] : sides[x];
        }
        const int32_t top = y - n + 1;
        if (top < 0) return;
        const StripRow row{ring,
                           words ? centres + kStripPlane * static_cast<std::size_t>((top + half) % n) - left
                                 : destination.row(top + half),
                           destination.row(top + half), left, right};
        SumStripRowAt<Count, SmallSums>(top, row, slot, down.tap, n, m);
    };
    const bool far = int64_t{width} * height >= kFusedFarPixels;
    const int32_t band = ringEach ? kFusedBand : last + 1;
    for (int32_t bandTop = 0; bandTop <= last; bandTop += band) {
        const int32_t bandEnd = std::min(last + 1, bandTop + band);
        for (int32_t strip = 0; strip < strips; ++strip)
            for (int32_t y = bandTop; y < bandEnd; ++y) {
                // What the step `distance` on in the walk reads and writes: further
                // down this strip, or the first rows of the band's next strip, or of
                // the next band.
                const auto fetchAhead = [&](int32_t distance, auto hint) {
                    // GCC takes a function that only fetches for one without effects
                    // and drops its calls: this empty statement is an effect.
                    asm volatile("");
                    const int32_t beyond = y + distance - bandEnd;
                    int32_t aheadStrip = -1, aheadRow = 0;
                    if (beyond < 0)
                        aheadStrip = strip, aheadRow = y + distance;
                    else if (strip + 1 < strips && bandTop + beyond < bandEnd)
                        aheadStrip = strip + 1, aheadRow = bandTop + beyond;
                    else if (strip + 1 == strips && bandEnd + beyond <= last)
                        aheadStrip = 0, aheadRow = bandEnd + beyond;
                    if (aheadStrip < 0) return;
                    const int32_t left = aheadStrip * kStrip, right = StripEnd(left, width);
                    const auto [from, to] = written(left, right);
                    const char* ahead = reinterpret_cast<const char*>(source.row(aheadRow) + from - half);
                    const char* aheadOut =
                        reinterpret_cast<const char*>(destination.row(std::max(aheadRow - n + 1 + half, half)) + left);
                    for (intptr_t at = 0; at < 4 * static_cast<intptr_t>(right - left); at += 64)
                        _mm_prefetch(aheadOut + at, decltype(hint)::value);
                    // Every line of the samples, the last few reaching into the next strip's.
                    for (intptr_t at = 0; at < 4 * static_cast<intptr_t>(to - from + n - 1) + 63; at += 64)
                        _mm_prefetch(ahead + at, decltype(hint)::value);
                };
                if (far) fetchAhead(kFusedFar, std::integral_constant<decltype(_MM_HINT_T0), _MM_HINT_T1>{});
                fetchAhead(kFusedNear, std::integral_constant<decltype(_MM_HINT_T0), _MM_HINT_T0>{});
                step(strip, y);
            }
    }
    return true;
}

using Pass = void (*)(const PixelView&, const PixelView&, const double*, int32_t, uint32_t);

template <int32_t Count, bool SmallSums>
struct RowSpanForm {
    static constexpr DoubleSpan form = RowSpanAvx512<Count, SmallSums>;
};
template <int32_t Count, bool SmallSums>
struct ColumnsForm {
    static constexpr Pass form = ColumnsAvx512<Count, SmallSums>;
};

using Fused = bool (*)(const PixelView&, const PixelView&, const PixelView&, const double*, const double*, int32_t,
                      uint32_t);
template <int32_t Count, bool SmallSums>
struct FusedForm {
    static constexpr Fused form = SeparableAvx512<Count, SmallSums>;
};

// The form of an AVX-512 pass for these taps: unrolled for the common counts, and
// the shorter clamp where the sums stay small. With eight vector registers (the
// 32-bit build) the rows pass's unrolled forms spill, and measured slower than the
// loop (a third at 640 x 480; summing one channel at a time, from shifted pairs of
// aligned registers, was slower still); the columns pass's measured a tenth faster
// than the loop there too.
#if defined(__i386__)
constexpr bool kRowsTakeTheLoop = true;
#else
constexpr bool kRowsTakeTheLoop = false;
#endif

template <typename Form, template <int32_t, bool> class Of>
Form ForTaps(const double* taps, int32_t count) {
    const bool small = SumsAreSmall(taps, count);
    if (kRowsTakeTheLoop && std::is_same_v<Form, DoubleSpan>) count = 0;
    switch (count) {
        case 3: return small ? Of<3, true>::form : Of<3, false>::form;
        case 5: return small ? Of<5, true>::form : Of<5, false>::form;
        case 7: return small ? Of<7, true>::form : Of<7, false>::form;
        default: return small ? Of<0, true>::form : Of<0, false>::form;
    }
}

}  // namespace

void ConvolveRows_sse2(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                       uint32_t channels) {
    Rows(in, out, count, WithTaps{SpanSse2, taps, count, channels});
}

void ConvolveColumns_sse2(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                          uint32_t channels) {
    Columns(in, out, count, WithTaps{SpanSse2, taps, count, channels});
}

void ConvolveRows_avx2(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                       uint32_t channels) {
    Rows(in, out, count, WithTaps{SpanAvx2, taps, count, channels});
}

void ConvolveColumns_avx2(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                          uint32_t channels) {
    Columns(in, out, count, WithTaps{SpanAvx2, taps, count, channels});
}

void ConvolveRows_avx512(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                         uint32_t channels) {
    const DoubleSpan span = ForTaps<DoubleSpan, RowSpanForm>(taps, count);
    Rows(in, out, count, WithTaps{span, taps, count, channels});
}

void ConvolveColumns_avx512(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                            uint32_t channels) {
    ForTaps<Pass, ColumnsForm>(taps, count)(in, out, taps, count, channels);
}

void ConvolveRowsInteger_sse2(const PixelView& in, const PixelView& out, const IntegerTaps& taps, uint32_t channels) {
    Rows(in, out, taps.count, [&](const Span& span) { IntegerSpanSse2(span, taps, channels); });
}

void ConvolveColumnsInteger_sse2(const PixelView& in, const PixelView& out, const IntegerTaps& taps,
                                 uint32_t channels) {
    Columns(in, out, taps.count, [&](const Span& span) { IntegerSpanSse2(span, taps, channels); });
}

void ConvolveRowsInteger_avx2(const PixelView& in, const PixelView& out, const IntegerTaps& taps, uint32_t channels) {
    Rows(in, out, taps.count, [&](const Span& span) { IntegerSpanAvx2(span, taps, channels); });
}

void ConvolveColumnsInteger_avx2(const PixelView& in, const PixelView& out, const IntegerTaps& taps,
                                 uint32_t channels) {
    Columns(in, out, taps.count, [&](const Span& span) { IntegerSpanAvx2(span, taps, channels); });
}

// The AVX-512 integer passes walk the rows as the others, each fetching rows
// kFetchAhead below: the output row (the masked stores of the byte-weight spans
// wait for lines not in the cache: a large picture's rows pass took two fifths
// longer without), and down the columns also the input row that a window reaches
// then (a fifth longer without).
namespace {

inline void FetchRow(const uint32_t* row, int32_t pixels) {
    const char* bytes = reinterpret_cast<const char*>(row);
    for (intptr_t at = 0; at < 4 * static_cast<intptr_t>(pixels); at += 64) _mm_prefetch(bytes + at, _MM_HINT_T0);
}

}  // namespace

void ConvolveRowsInteger_avx512(const PixelView& in, const PixelView& out, const IntegerTaps& taps,
                                uint32_t channels) {
    const IntegerSpansAvx512 spans(taps, channels, true);
    const int32_t half = taps.count / 2, pixels = in.width - 3 * half + 1;
    if (pixels <= 0) return;
    for (int32_t y = 0; y < in.height; ++y) {
        if (y + kFetchAhead < in.height) FetchRow(out.row(y + kFetchAhead) + half, pixels);
        const uint32_t* source = in.row(y);
        spans(Span{reinterpret_cast<const uint8_t*>(source), 4, source + half, out.row(y) + half, pixels});
    }
}

void ConvolveColumnsInteger_avx512(const PixelView& in, const PixelView& out, const IntegerTaps& taps,
                                   uint32_t channels) {
    const IntegerSpansAvx512 spans(taps, channels, false);
    const int32_t half = taps.count / 2;
    for (int32_t y = half; y <= in.height - 2 * half; ++y) {
        if (y + half + kFetchAhead < in.height) {
            FetchRow(in.row(y + half + kFetchAhead), in.width);
            FetchRow(out.row(y + kFetchAhead), in.width);
        }
        spans(Span{reinterpret_cast<const uint8_t*>(in.row(y - half)), in.step, in.row(y), out.row(y), in.width});
    }
}

bool ConvolveSeparable_avx512(const PixelView& source, const PixelView& between, const PixelView& destination,
                              const double* horizontal, const double* vertical, int32_t count, uint32_t channels) {
    if (ViewsShareMemory(source, destination) || ViewsShareMemory(between, destination)) return false;
    return ForTaps<Fused, FusedForm>(vertical, count)(source, between, destination, horizontal, vertical, count,
                                                     channels);
}
