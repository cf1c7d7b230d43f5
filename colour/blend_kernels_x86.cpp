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

template <typename V>
[[gnu::always_inline]] inline V DivideBy1024(V v) {
    return ShiftRightSigned32<10>(Add32(v, And(ShiftRightSigned32<31>(v), Splat<V>(1023))));
}

// Unpacking and packing both stay within 128-bit halves, so the pixels come back
// in their order.
template <typename V>
[[gnu::always_inline]] inline V BlendPixels(V s, V d, V factors) {
    const V zero = Zero<V>(), lowBytes = Splat16<V>(0xFF);
    const V lo = InterleaveLow8(s, d), hi = InterleaveHigh8(s, d);
    const V p0 = DivideBy1024(MultiplyAdd16(InterleaveLow8(lo, zero), factors));
    const V p1 = DivideBy1024(MultiplyAdd16(InterleaveHigh8(lo, zero), factors));
    const V p2 = DivideBy1024(MultiplyAdd16(InterleaveLow8(hi, zero), factors));
    const V p3 = DivideBy1024(MultiplyAdd16(InterleaveHigh8(hi, zero), factors));
    const V q01 = And(PackSigned32(p0, p1), lowBytes);
    const V q23 = And(PackSigned32(p2, p3), lowBytes);
    return And(PackUnsigned16(q01, q23), Splat<V>(0xFFFFFF));
}

int32_t FactorPair(int32_t fs, int32_t fd) {
    return static_cast<int32_t>(static_cast<uint32_t>(fd) << 16 | (static_cast<uint32_t>(fs) & 0xFFFF));
}

// ---- Mask blend ---------------------------------------------------------------------
// dest * m + source * (255 - m) is at most 255 * 255, so it fits a 16-bit lane, and
// for every such x, x / 255 == (x * 0x8081) >> 23 (the tests run all of them).

template <typename V>
[[gnu::always_inline]] inline V DivideBy255(V x) {
    return ShiftRight16<7>(MultiplyHighUnsigned16(x, Splat16<V>(-0x7F7F)));
}

template <typename V>
[[gnu::always_inline]] inline V MaskPair(V s, V d, V m) {
    const V n = Subtract16(Splat16<V>(255), m);
    return DivideBy255(Add16(MultiplyLow16(d, m), MultiplyLow16(s, n)));
}

// A whole vector of masked-blend pixels, of any vector type: what the walk stores.
constexpr auto MaskPixels = [](auto s, auto d, auto k) QVX_INLINE_LAMBDA {
    using V = decltype(s);
    const V zero = Zero<V>();
    // Each pixel's mask byte in all four of its 16-bit lanes.
    const V m = And(ShiftRight32<16>(k), Splat<V>(0xFF));
    const V m2 = Or(m, ShiftLeft32<16>(m));
    const V lo = MaskPair(InterleaveLow8(s, zero), InterleaveLow8(d, zero), InterleaveLow32(m2, m2));
    const V hi = MaskPair(InterleaveHigh8(s, zero), InterleaveHigh8(d, zero), InterleaveHigh32(m2, m2));
    return And(PackUnsigned16(lo, hi), Splat<V>(0xFFFFFF));
};

// ---- Tint -----------------------------------------------------------------------------
// Double lanes, one pixel each: the grey sum and the three products in the order
// of the plain form, each clamped and truncated as the plain form does (no term is
// negative, and no value a NaN).

// On pictures larger than the caches the processor's own prefetching falls behind
// this long computation (measured: more than twice the time of the pixels in
// cache); asking for the pixels 2 KB ahead of those computed keeps them coming.
// A prefetch never faults, so past the end of the picture it is harmless. (Forced
// inline: GCC 12 drops the prefetch when it inlines this into the body on its own.)
[[gnu::always_inline]] inline void PrefetchAhead(const uint32_t* p) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 2048), _MM_HINT_T0);
}

template <typename D>
struct TintLanes {
    D wr, wg, wb, tr, tg, tb;
};

template <typename D>
[[gnu::always_inline]] inline TintLanes<D> TintLanesOf(const TintWeights& w) {
    return {Splat<D>(w.wr), Splat<D>(w.wg), Splat<D>(w.wb), Splat<D>(w.tr), Splat<D>(w.tg), Splat<D>(w.tb)};
}

// As many pixels as D has lanes, in the low lanes of p; their new words in the
// low lanes of the result.
template <typename D, typename Words>
[[gnu::always_inline]] inline Words TintPixels(Words p, const TintLanes<D>& k) {
    const D r = ToDoubles<D>(ChannelOf<kRedShift>(p));
    const D g = ToDoubles<D>(ChannelOf<kGreenShift>(p));
    const D b = ToDoubles<D>(ChannelOf<kBlueShift>(p));
    const D grey = Add(Add(Multiply(g, k.wg), Multiply(r, k.wr)), Multiply(b, k.wb));
    return PixelsOf(ChannelsFromNonNegativeDoubles(Multiply(grey, k.tr)),
                    ChannelsFromNonNegativeDoubles(Multiply(grey, k.tg)),
                    ChannelsFromNonNegativeDoubles(Multiply(grey, k.tb)));
}

// Four pixels a step, in two double vectors with SSE2 and one with AVX2; eight
// with AVX-512. In place: the pixels are read, so they go through the caches.
template <typename D, typename Words>
[[gnu::always_inline]] inline void TintVectors(const PixelView& view, const TintWeights& w) {
    const auto k = TintLanesOf<D>(w);
    WalkRows<kPixelsIn<Words>>(
        [&k](uint32_t* p) QVX_INLINE_LAMBDA {
            PrefetchAhead(p);
            Store(p, ByLanesOf<D>(Load<Words>(p), [&k](Words v) QVX_INLINE_LAMBDA { return TintPixels<D>(v, k); }));
        },
        [&w](const PixelView& rest) { Tint_ref(rest, w); }, view);
}

template <typename V>
[[gnu::always_inline]] inline void BlendVectors(const PixelView& target, const PixelView& source, int32_t fs,
                                                const PixelView& dest, int32_t fd) {
    if (!FitsInt16(fs) || !FitsInt16(fd)) return Blend_ref(target, source, fs, dest, fd);
    const V factors = Splat<V>(FactorPair(fs, fd));
    MapWholeVectors<V>(
        [factors](V s, V d) QVX_INLINE_LAMBDA { return BlendPixels(s, d, factors); },
        [fs, fd](const PixelView& t, const PixelView& s, const PixelView& d) { Blend_ref(t, s, fs, d, fd); }, target,
        source, dest);
}

}  // namespace

void Blend_sse2(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest, int32_t fd) {
    BlendVectors<__m128i>(target, source, fs, dest, fd);
}

QVX_TARGET_AVX2 void Blend_avx2(const PixelView& target, const PixelView& source, int32_t fs, const PixelView& dest,
                                int32_t fd) {
    BlendVectors<__m256i>(target, source, fs, dest, fd);
}

void BlendWithMask_sse2(const PixelView& target, const PixelView& source, const PixelView& dest,
                        const PixelView& mask) {
    MapWholeVectors<__m128i>(MaskPixels, BlendWithMask_ref, target, source, dest, mask);
}

QVX_TARGET_AVX2 void BlendWithMask_avx2(const PixelView& target, const PixelView& source, const PixelView& dest,
                                        const PixelView& mask) {
    MapWholeVectors<__m256i>(MaskPixels, BlendWithMask_ref, target, source, dest, mask);
}

void Tint_sse2(const PixelView& view, const TintWeights& w) { TintVectors<__m128d, __m128i>(view, w); }

QVX_TARGET_AVX2 void Tint_avx2(const PixelView& view, const TintWeights& w) { TintVectors<__m256d, __m128i>(view, w); }

QVX_TARGET_AVX512 void Tint_avx512(const PixelView& view, const TintWeights& w) {
    TintVectors<__m512d, __m256i>(view, w);
}
