// The 5 x 5 matrix filter with SSE2, AVX2 and AVX-512 (BW, and VBMI). Each tap's
// product is a 16-bit weight times a channel byte; _mm_madd_epi16 multiplies two
// taps' bytes by their weights and adds the pair into one 32-bit lane. The BW-level
// forms widen each tap's pixels to 16-bit lanes and interleave the two taps', so
// that one lane vector holds a pixel's blue, green, red and spare sums; the VBMI
// form places each channel's pairs with one byte permute, one vector a channel.
// Integer sums are exact in any order while the run's bound keeps them in 32 bits,
// so they equal the reference's; displacement, scale and clamp then follow the
// reference's steps.
#include "filters/matrix_filter_kernels.h"
#include "pixels/vector_rows.h"

namespace {

constexpr int kReach = 2;
constexpr int kMaxPairs = (kMatrixEntries + 1) / 2;

// The used taps two by two (an odd last one paired with a zero weight), each pair
// as two source positions relative to the output pixel and its weights packed as
// the 16-bit pair madd takes.
struct TapPairs {
    int count;
    int32_t rowA[kMaxPairs], columnA[kMaxPairs], rowB[kMaxPairs], columnB[kMaxPairs];
    int32_t weights[kMaxPairs];
};

// False when a used weight does not fit 16 bits (used weights are below 255, so
// only negative ones can fail).
bool PairTaps(const MatrixFilter& filter, TapPairs& pairs) {
    int32_t row[kMatrixEntries + 1], column[kMatrixEntries + 1], weight[kMatrixEntries + 1];  // room for the pad
    int used = 0;
    for (int32_t j = 0; j < kMatrixSide; ++j)
        for (int32_t k = 0; k < kMatrixSide; ++k) {
            int32_t w = filter.weights[j * kMatrixSide + k];
            if (w >= kSkippedWeight) continue;
            if (w < INT16_MIN) return false;
            row[used] = j;
            column[used] = k - kReach;
            weight[used++] = w;
        }
    if (used % 2) {
        row[used] = row[used - 1];
        column[used] = column[used - 1];
        weight[used++] = 0;
    }
    pairs.count = used / 2;
    for (int p = 0; p < pairs.count; ++p) {
        pairs.rowA[p] = row[2 * p];
        pairs.columnA[p] = column[2 * p];
        pairs.rowB[p] = row[2 * p + 1];
        pairs.columnB[p] = column[2 * p + 1];
        pairs.weights[p] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(weight[2 * p])) |
                                                static_cast<uint32_t>(weight[2 * p + 1]) << 16);
    }
    return true;
}

// Whether the vector variants can take the run: a non-empty inner part, sums
// within 32 bits, 16-bit weights, and views apart.
bool VectorsFit(PixelView source, PixelView destination, FilterBounds bounds, const MatrixFilter& filter,
                TapPairs& pairs) {
    if (bounds.right - bounds.left <= 2 * kReach || bounds.bottom - bounds.top <= 2 * kReach) return false;
    return MatrixFitsInt32(filter) && PairTaps(filter, pairs) && !ViewsShareMemory(source, destination);
}

// A pair as a step reads it: its two byte offsets from the output pixel's source
// pixel and its packed weights, in one record so that the walk over the pairs
// needs one pointer (the 32-bit build has few registers).
struct PairStep {
    intptr_t offsetA, offsetB;
    int32_t weights;
};
struct PairSteps {
    PairStep step[kMaxPairs];
    const PairStep* end;
};

void PairStepsOf(const TapPairs& pairs, intptr_t rowStep, PairSteps& steps) {
    for (int p = 0; p < pairs.count; ++p)
        steps.step[p] = {(pairs.rowA[p] - kReach) * rowStep + 4 * pairs.columnA[p],
                         (pairs.rowB[p] - kReach) * rowStep + 4 * pairs.columnB[p], pairs.weights[p]};
    steps.end = steps.step + pairs.count;
}

struct Masks {
    uint32_t selected, kept;
};

Masks MasksOf(const MatrixFilter& filter) {
    const uint32_t selected = (filter.red ? 0xFF0000u : 0) | (filter.green ? 0xFF00u : 0) | (filter.blue ? 0xFFu : 0);
    const int channels = int{filter.red} + int{filter.green} + int{filter.blue};
    return {selected, channels == 1 ? ~selected : 0xFFFFFFu & ~selected};
}

// The view of the neighbourhood of a view's pixels: kReach more rows and columns on
// every side.
PixelView WithNeighbours(const PixelView& view) {
    return {view.firstRow - kReach * view.step - 4 * kReach, view.step, view.width + 2 * kReach,
            view.height + 2 * kReach};
}

// Displaced sums to channel values, as ScaledChannel does, for the saturating packs
// that follow, which clamp to 0..255. Products above 255 (infinity included) become
// 255 first; the minimum gives its second operand, the product, where that is NaN,
// and a product of no 32-bit value truncates to the lowest one: both then pack to 0,
// as ChannelFromDouble gives for them, as for every other negative product.
template <typename V, typename D>
[[gnu::always_inline]] inline V Scaled(V sums, V displacement, bool unitScale, D scale) {
    const V displaced = Add32(sums, displacement);
    if (unitScale) return displaced;
    const D top = Splat<D>(255.0);
    return TruncatedHalves(Min(top, Multiply(LowerHalfAsDoubles(displaced), scale)),
                           Min(top, Multiply(UpperHalfAsDoubles(displaced), scale)));
}

// What a vector form needs of the filter: its pair steps, masks and scaling.
template <typename V>
struct VectorFilter {
    using D = decltype(LowerHalfAsDoubles(V{}));
    PairSteps steps;
    Masks masks;
    V selected, displacement;
    bool unitScale;
    D scale;

    [[gnu::always_inline]] VectorFilter(const TapPairs& pairs, intptr_t rowStep, const MatrixFilter& filter)
        : masks(MasksOf(filter)),
          selected(Splat<V>(static_cast<int32_t>(masks.selected))),
          displacement(Splat<V>(filter.displacement)),
          unitScale(filter.scale == 1.0),
          scale(Splat<D>(filter.scale)) {
        PairStepsOf(pairs, rowStep, steps);
    }
    [[gnu::always_inline]] V scaled(V sums) const { return Scaled(sums, displacement, unitScale, scale); }
};

// (Named through a function, as GCC warns of the vector type's attributes where a
// class template takes it by name.)
template <typename V>
[[gnu::always_inline]] inline VectorFilter<V> VectorFilterOf(const TapPairs& pairs, intptr_t rowStep,
                                                             const MatrixFilter& filter) {
    return VectorFilter<V>(pairs, rowStep, filter);
}

// The output pixels of the inner part, with their sources, as views of their own:
// each step stores value(its source pixel) in the selected bytes of kPixelsIn<V>
// output pixels, reading its taps at byte offsets from that pixel. Where every byte
// of a written pixel is new, the target is not read, so a large one goes around the
// caches. The columns the walk leaves at the ends of the rows, fewer than a step,
// take one step each reaching from that end, so that some pixels are written twice
// with the same value (the source lies apart from the target); only an inner part
// narrower than a step goes to the scalar kernel.
template <typename V, typename Value>
[[gnu::always_inline]] inline void WalkInnerPart(const Value& value, PixelView source, PixelView destination,
                                                 FilterBounds bounds, const MatrixFilter& filter, const Masks& masks) {
    constexpr int32_t N = kPixelsIn<V>;
    const FilterBounds inner{bounds.left + kReach, bounds.top + kReach, bounds.right - kReach, bounds.bottom - kReach};
    const PixelView out = RegionOf(destination, inner), in = RegionOf(source, inner);
    const V kept = Splat<V>(static_cast<int32_t>(masks.kept));
    const auto merged = [&](uint32_t* at, const uint32_t* from) QVX_INLINE_LAMBDA {
        Store(at, Or(And(Load<V>(at), kept), value(from)));
    };
    const bool around = masks.kept == 0 && WritesAroundCaches(out);
    // Around the caches the walk leaves each row's columns before its first address
    // on a step's size (reached from the left) and after its last (from the right);
    // through them only the last.
    const auto ends = [&](PixelView o, PixelView i) QVX_INLINE_LAMBDA {
        if (out.width < N) {
            const PixelView target = WithNeighbours(o);
            return MatrixFilter_int32(WithNeighbours(i), target, BoundsOf(target), filter);
        }
        for (int32_t y = 0; y < o.height; ++y) {
            const bool fromLeft = around && reinterpret_cast<uintptr_t>(o.row(y)) % sizeof(V) != 0;
            const int32_t x = fromLeft ? 0 : o.width - N;
            if (masks.kept == 0)
                Store(o.row(y) + x, value(i.row(y) + x));
            else
                merged(o.row(y) + x, i.row(y) + x);
        }
    };
    if (masks.kept == 0)
        WalkRowsStoring<N>(
            [&](auto store, uint32_t* at, const uint32_t* from) QVX_INLINE_LAMBDA { store(at, value(from)); }, ends,
            out, in);
    else
        WalkRows<N>(merged, ends, out, in);
}

// The bytes of half a vector of pixels from `at`, each widened to a 16-bit lane
// (pixel i's four in the four lanes from 4i).
template <typename V>
V WidenedHalf(const uint8_t* at);
template <>
inline __m128i WidenedHalf<__m128i>(const uint8_t* at) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), _mm_setzero_si128());
}
template <>
QVX_TARGET_AVX2 inline __m256i WidenedHalf<__m256i>(const uint8_t* at) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}
template <>
QVX_TARGET_AVX512 inline __m512i WidenedHalf<__m512i>(const uint8_t* at) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
}

// The packed pixels of the four sums below (128-bit part k of each: pixels 2k and
// 2k + 1 of the first half, the same of the second, as 64-bit lanes in turn) in
// order.
inline __m128i InPixelOrder(__m128i v) { return v; }
QVX_TARGET_AVX2 inline __m256i InPixelOrder(__m256i v) { return _mm256_permute4x64_epi64(v, 0xD8); }
QVX_TARGET_AVX512 inline __m512i InPixelOrder(__m512i v) {
    return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), v);
}

// The 32-bit build has eight vector registers: there a step sums the first half of
// its pixels over all pairs, then the second, with two sums live instead of four.
constexpr bool kHalvesInTurn = sizeof(void*) == 4;

// The SSE2, AVX2 and AVX-512 (BW) forms. A pair's pixels come as two halves of
// 16-bit lanes; interleaving the two taps' lanes, within 128-bit parts, gives the
// pairs madd takes: sum0 holds pixel 2k of the first half in part k, sum1 pixel
// 2k + 1, sum2 and sum3 the same of the second half.
template <typename V>
[[gnu::always_inline]] inline void MatrixFilterVectors(PixelView source, PixelView destination, FilterBounds bounds,
                                                       const MatrixFilter& filter) {
    TapPairs pairs;
    if (!VectorsFit(source, destination, bounds, filter, pairs)) return MatrixFilter_int32(source, destination, bounds, filter);
    const auto vf = VectorFilterOf<V>(pairs, source.step, filter);
    const V zero = Zero<V>();
    constexpr int kHalfBytes = sizeof(V) / 2;
    // Adds the products of half h of the step's pixels at `centre` to low and high.
    const auto add = [](const PairStep& p, const uint8_t* centre, int h, V& low, V& high) QVX_INLINE_LAMBDA {
        const V a = WidenedHalf<V>(centre + p.offsetA + h * kHalfBytes);
        const V b = WidenedHalf<V>(centre + p.offsetB + h * kHalfBytes);
        const V w = Splat<V>(p.weights);
        low = Add32(low, MultiplyAdd16(InterleaveLow16(a, b), w));
        high = Add32(high, MultiplyAdd16(InterleaveHigh16(a, b), w));
    };
    auto value = [&](const uint32_t* in) QVX_INLINE_LAMBDA {
        const uint8_t* centre = reinterpret_cast<const uint8_t*>(in);
        V sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
        if constexpr (kHalvesInTurn) {
            for (const PairStep* p = vf.steps.step; p != vf.steps.end; ++p) add(*p, centre, 0, sum0, sum1);
            for (const PairStep* p = vf.steps.step; p != vf.steps.end; ++p) add(*p, centre, 1, sum2, sum3);
        } else {
            for (const PairStep* p = vf.steps.step; p != vf.steps.end; ++p) {
                add(*p, centre, 0, sum0, sum1);
                add(*p, centre, 1, sum2, sum3);
            }
        }
        return And(InPixelOrder(PackUnsigned16(PackSigned32(vf.scaled(sum0), vf.scaled(sum1)),
                                               PackSigned32(vf.scaled(sum2), vf.scaled(sum3)))),
                   vf.selected);
    };
    WalkInnerPart<V>(value, source, destination, bounds, filter, vf.masks);
}

// The bytes of a and b (bytes 64 on) that `indexes` picks into bytes 0 and 2 of each
// 32-bit lane, bytes 1 and 3 zero: two 16-bit channel values a lane.
QVX_TARGET_AVX512_VBMI inline __m512i BytePairs(__m512i a, __m512i indexes, __m512i b) {
    return _mm512_maskz_permutex2var_epi8(0x5555555555555555u, a, indexes, b);
}

QVX_TARGET_AVX512 inline __m512i ShuffleBytes(__m512i v, __m512i order) { return _mm512_shuffle_epi8(v, order); }

}  // namespace

void MatrixFilter_sse2(PixelView source, PixelView destination, FilterBounds bounds, const MatrixFilter& filter) {
    MatrixFilterVectors<__m128i>(source, destination, bounds, filter);
}

QVX_TARGET_AVX2 void MatrixFilter_avx2(PixelView source, PixelView destination, FilterBounds bounds,
                                       const MatrixFilter& filter) {
    MatrixFilterVectors<__m256i>(source, destination, bounds, filter);
}

QVX_TARGET_AVX512 void MatrixFilter_avx512(PixelView source, PixelView destination, FilterBounds bounds,
                                           const MatrixFilter& filter) {
    MatrixFilterVectors<__m512i>(source, destination, bounds, filter);
}

QVX_TARGET_AVX512_VBMI void MatrixFilter_avx512vbmi(PixelView source, PixelView destination, FilterBounds bounds,
                                                    const MatrixFilter& filter) {
    TapPairs pairs;
    if (!VectorsFit(source, destination, bounds, filter, pairs)) return MatrixFilter_int32(source, destination, bounds, filter);
    const auto vf = VectorFilterOf<__m512i>(pairs, source.step, filter);
    const __m512i zero = Zero<__m512i>();
    // Lane i of a channel's pairs: byte 0 that channel's byte of a's pixel i, byte 2
    // that of b's (the table's bytes 64 on).
    const __m512i pixelBytes = _mm512_mullo_epi32(
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), Splat<__m512i>(0x40004));
    const __m512i blueBytes = Add32(pixelBytes, Splat<__m512i>(0x400000));
    const __m512i greenBytes = Add32(blueBytes, Splat<__m512i>(0x10001));
    const __m512i redBytes = Add32(greenBytes, Splat<__m512i>(0x10001));
    // Within each 128-bit quarter, four blue, four green, four red bytes and four
    // more as four pixels.
    const __m512i planesToPixels =
        _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    auto value = [&](const uint32_t* in) QVX_INLINE_LAMBDA {
        const uint8_t* centre = reinterpret_cast<const uint8_t*>(in);
        __m512i blue = zero, green = zero, red = zero;
        // Not unrolled: GCC would then hold every pair's weights in registers of their
        // own and keep the pixel vectors on the stack.
#pragma GCC unroll 1
        for (const PairStep* p = vf.steps.step; p != vf.steps.end; ++p) {
            const __m512i a = Load<__m512i>(reinterpret_cast<const uint32_t*>(centre + p->offsetA));
            const __m512i b = Load<__m512i>(reinterpret_cast<const uint32_t*>(centre + p->offsetB));
            const __m512i w = Splat<__m512i>(p->weights);
            blue = Add32(blue, MultiplyAdd16(BytePairs(a, blueBytes, b), w));
            green = Add32(green, MultiplyAdd16(BytePairs(a, greenBytes, b), w));
            red = Add32(red, MultiplyAdd16(BytePairs(a, redBytes, b), w));
        }
        red = vf.scaled(red);
        const __m512i planes = PackUnsigned16(PackSigned32(vf.scaled(blue), vf.scaled(green)), PackSigned32(red, red));
        return And(ShuffleBytes(planes, planesToPixels), vf.selected);
    };
    WalkInnerPart<__m512i>(value, source, destination, bounds, filter, vf.masks);
}
