// The 5 x 5 matrix filter with SSE2, AVX2 and AVX-512 (BW). Each tap's product is a 16-bit
// weight times a channel byte; _mm_madd_epi16 multiplies two taps' bytes by their
// weights and adds the pair into one 32-bit lane per channel, so one lane vector
// holds a pixel's blue, green, red and spare sums. Integer sums are exact in any
// order while the run's bound keeps them in 32 bits, so they equal the
// reference's; displacement, scale and clamp then follow the reference's steps.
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

// Displaced sums to channel values, as ScaledChannel does; the clamp of the unit
// scale comes from the saturating packs that follow.
template <typename V, typename D>
[[gnu::always_inline]] inline V Scaled(V sums, V displacement, bool unitScale, D scale) {
    const V displaced = Add32(sums, displacement);
    if (unitScale) return displaced;
    const D low = Multiply(LowerHalfAsDoubles(displaced), scale);
    const D high = Multiply(UpperHalfAsDoubles(displaced), scale);
    return TruncatedHalves(ClampedToChannel(low), ClampedToChannel(high));
}

// The output pixels of the inner part, with their sources, as views of their own;
// each step reads its taps at byte offsets from its own source pixel. Where every
// byte of a written pixel is new, the target is not read, so a large one goes
// around the caches.
template <typename V>
[[gnu::always_inline]] inline void MatrixFilterVectors(PixelView source, PixelView destination, FilterBounds bounds,
                                                       const MatrixFilter& filter) {
    using D = decltype(LowerHalfAsDoubles(V{}));
    TapPairs pairs;
    if (!VectorsFit(source, destination, bounds, filter, pairs)) return MatrixFilter_int32(source, destination, bounds, filter);
    intptr_t offsetA[kMaxPairs], offsetB[kMaxPairs];
    for (int p = 0; p < pairs.count; ++p) {
        offsetA[p] = (pairs.rowA[p] - kReach) * source.step + 4 * pairs.columnA[p];
        offsetB[p] = (pairs.rowB[p] - kReach) * source.step + 4 * pairs.columnB[p];
    }
    const Masks masks = MasksOf(filter);
    const V selected = Splat<V>(static_cast<int32_t>(masks.selected));
    const V kept = Splat<V>(static_cast<int32_t>(masks.kept));
    const V displacement = Splat<V>(filter.displacement), zero = Zero<V>();
    const bool unitScale = filter.scale == 1.0;
    const D scale = Splat<D>(filter.scale);
    // Unpacking works within 128-bit parts: with AVX2 sum0 holds pixels 0 and 4,
    // sum1 1 and 5, and so on (with AVX-512 0, 4, 8 and 12); the packs at the end,
    // working within the same parts, put them back in order.
    auto value = [&](const uint32_t* in) QVX_INLINE_LAMBDA {
        const uint8_t* centre = reinterpret_cast<const uint8_t*>(in);
        V sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
        for (int p = 0; p < pairs.count; ++p) {
            const V pa = Load<V>(reinterpret_cast<const uint32_t*>(centre + offsetA[p]));
            const V pb = Load<V>(reinterpret_cast<const uint32_t*>(centre + offsetB[p]));
            const V w = Splat<V>(pairs.weights[p]);
            const V aLow = InterleaveLow8(pa, zero), bLow = InterleaveLow8(pb, zero);
            sum0 = Add32(sum0, MultiplyAdd16(InterleaveLow16(aLow, bLow), w));
            sum1 = Add32(sum1, MultiplyAdd16(InterleaveHigh16(aLow, bLow), w));
            const V aHigh = InterleaveHigh8(pa, zero), bHigh = InterleaveHigh8(pb, zero);
            sum2 = Add32(sum2, MultiplyAdd16(InterleaveLow16(aHigh, bHigh), w));
            sum3 = Add32(sum3, MultiplyAdd16(InterleaveHigh16(aHigh, bHigh), w));
        }
        return And(PackUnsigned16(PackSigned32(Scaled(sum0, displacement, unitScale, scale),
                                               Scaled(sum1, displacement, unitScale, scale)),
                                  PackSigned32(Scaled(sum2, displacement, unitScale, scale),
                                               Scaled(sum3, displacement, unitScale, scale))),
                   selected);
    };
    const auto rest = [&filter](PixelView out, PixelView in) {
        const PixelView target = WithNeighbours(out);
        MatrixFilter_int32(WithNeighbours(in), target, BoundsOf(target), filter);
    };
    const FilterBounds inner{bounds.left + kReach, bounds.top + kReach, bounds.right - kReach, bounds.bottom - kReach};
    const PixelView out = RegionOf(destination, inner), in = RegionOf(source, inner);
    if (masks.kept == 0)
        WalkRowsStoring<kPixelsIn<V>>(
            [&](auto store, uint32_t* at, const uint32_t* from) QVX_INLINE_LAMBDA { store(at, value(from)); }, rest,
            out, in);
    else
        WalkRows<kPixelsIn<V>>(
            [&](uint32_t* at, const uint32_t* from) QVX_INLINE_LAMBDA {
                Store(at, Or(And(Load<V>(at), kept), value(from)));
            },
            rest, out, in);
}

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
