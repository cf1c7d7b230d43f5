// The 3D lookup with SSE2, AVX2 and AVX-512, the tetrahedron chosen by masks instead of
// branches, by one selection over the shared vector operations for every width.
// The reference's six branches all have one shape: with x the channel of the
// largest fraction, y the middle and z the smallest (ties broken as its strict
// comparisons break them), the points are p000 + step(x), p000,
// p000 + step(x) + step(y) = p111 - step(z) and p111, weighted fx - fy, 1 - fx,
// fy - fz and fz.
//
// The sums stay in raw intrinsics, a form for each width: they fetch doubles of the
// table at computed element numbers (scattered pairs, a point's channels by one
// unaligned load, fractions by a permute of registers), which no other kernel does.
// SSE2 keeps pixels in the lanes: two pixels per register, one channel at a time.
// AVX2 puts a point's three output channels in the lanes instead: they are adjacent
// doubles of the table, so one unaligned load fetches them (and one more double,
// which never reaches a result), and a pixel costs four loads rather than twelve
// gathered elements. AVX-512 keeps those sums (two pixels' sums in a 512-bit
// register measured no faster, gathers of one element a lane slower) but finds the
// fractions by a permute of a table held in two registers instead of dividing,
// writes the terms of 64 pixels before it sums the first of them, and reads the
// points from a copy of the table with four doubles a point, 32-byte aligned, so
// that no load straddles two cache lines. Every target goes through the caches:
// the sums take so long that the store around them was measured slower.
#include <cstdint>
#include <memory>
#include <new>

#include "filters/lut3d_kernels.h"
#include "pixels/filter_bounds.h"
#include "pixels/vector_rows.h"

namespace {

// The fractions of the remainders 0..16, the very doubles the reference computes.
struct Fractions {
    double of[kLut3DPoints];
    Fractions() {
        for (uint32_t m = 0; m < kLut3DPoints; ++m) of[m] = Lut3DFraction(m);
    }
};

const double* FractionTable() {
    static const Fractions fractions;
    return fractions.of;
}

// For the pixels of V: the element numbers of the four points (channel 0) in a
// table of PointDoubles doubles a point, and the remainders of the largest,
// middle and smallest fractions. The remainders are the maximum, the median and
// the minimum, whichever channels tie; the choice among tied channels only decides
// the points, and follows the reference: the largest is red when red is above both
// others, else blue when red is above green or blue is above green, else green;
// the smallest is red when red is not above green and below blue, else green when
// red is above green and green is not above blue, else blue.
template <typename V>
struct Corners {
    V point[4];
    V largest, middle, smallest;
};

template <int32_t PointDoubles, typename V>
[[gnu::always_inline]] inline Corners<V> CornersOf(V pixels) {
    const V last = Splat<V>(255);
    const V value[3] = {ChannelOf<kRedShift>(pixels), ChannelOf<kGreenShift>(pixels), ChannelOf<kBlueShift>(pixels)};
    // v / 17 as (v x 241) >> 12, equal for 0..255; every product fits 16 bits.
    const int32_t kStride[3] = {kLut3DPoints * kLut3DPoints * PointDoubles, kLut3DPoints * PointDoubles, PointDoubles};
    V p000 = Zero<V>(), p111 = Zero<V>(), m[3], step[3];
    for (int c = 0; c < 3; ++c) {
        const V cell = ShiftRight32<12>(MultiplyLow16(value[c], Splat<V>(241)));
        m[c] = Subtract32(value[c], MultiplyLow16(cell, Splat<V>(17)));
        // No step from the last cell, where only 255 lies.
        step[c] = ZeroWhere(Equal32(value[c], last), Splat<V>(kStride[c]));
        p000 = Add32(p000, MultiplyLow16(cell, Splat<V>(kStride[c])));
        p111 = Add32(p111, step[c]);
    }
    p111 = Add32(p111, p000);
    using M = MaskOf<V>;
    const M rg = Greater32(m[0], m[1]), gb = Greater32(m[1], m[2]), rb = Greater32(m[0], m[2]),
            bg = Greater32(m[2], m[1]), br = Greater32(m[2], m[0]);
    const M redLargest = And(rg, rb), blueLargest = Or(rg, bg);       // the second where the first fails
    const M redSmallest = AndNot(rg, br), greenSmallest = AndNot(gb, rg);  // likewise
    auto largestOf = [&](const V* c) QVX_INLINE_LAMBDA { return Select(redLargest, c[0], Select(blueLargest, c[2], c[1])); };
    auto smallestOf = [&](const V* c) QVX_INLINE_LAMBDA {
        return Select(redSmallest, c[0], Select(greenSmallest, c[1], c[2]));
    };
    Corners<V> corners;
    corners.point[0] = Add32(p000, largestOf(step));
    corners.point[1] = p000;
    corners.point[2] = Subtract32(p111, smallestOf(step));
    corners.point[3] = p111;
    corners.largest = largestOf(m);
    corners.smallest = smallestOf(m);
    corners.middle = Subtract32(Subtract32(Add32(Add32(m[0], m[1]), m[2]), corners.largest), corners.smallest);
    return corners;
}

// Lut3DFraction of four remainders: the same correctly rounded division.
QVX_TARGET_AVX2 inline __m256d FractionsOf(__m128i remainders) {
    return _mm256_div_pd(_mm256_cvtepi32_pd(remainders), _mm256_set1_pd(17.0));
}

// The points and weights of eight pixels, kept in memory for the per-pixel sums:
// point[k][i] and weight[k][i] belong to term k of pixel i.
struct Terms8 {
    alignas(32) double weight[4][8];
    alignas(32) int32_t point[4][8];
};

template <typename Corners8>
QVX_TARGET_AVX2 inline void StoreTerms(const Corners8& corners, Terms8& terms) {
    const __m256d one = _mm256_set1_pd(1.0);
    for (int half = 0; half < 2; ++half) {
        auto part = [half](__m256i v) QVX_TARGET_AVX2 {
            return half ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v);
        };
        const __m256d fx = FractionsOf(part(corners.largest)), fy = FractionsOf(part(corners.middle)),
                      fz = FractionsOf(part(corners.smallest));
        _mm256_store_pd(terms.weight[0] + 4 * half, _mm256_sub_pd(fx, fy));
        _mm256_store_pd(terms.weight[1] + 4 * half, _mm256_sub_pd(one, fx));
        _mm256_store_pd(terms.weight[2] + 4 * half, _mm256_sub_pd(fy, fz));
        _mm256_store_pd(terms.weight[3] + 4 * half, fz);
    }
    for (int k = 0; k < 4; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(terms.point[k]), corners.point[k]);
}

// Pixel i's channels (red, green, blue, and one discarded lane): the reference's
// sums with the point's three channels side by side.
template <typename Terms>
QVX_TARGET_AVX2 inline __m128i ChannelsOfPixel(const double* table, const Terms& terms, int i) {
    auto term = [&](int k) QVX_TARGET_AVX2 {
        return _mm256_mul_pd(_mm256_broadcast_sd(&terms.weight[k][i]), _mm256_loadu_pd(table + terms.point[k][i]));
    };
    __m256d sum = _mm256_add_pd(term(0), term(1));
    sum = _mm256_add_pd(sum, term(2));
    sum = _mm256_add_pd(sum, term(3));
    return ChannelsFromDoubles(sum);
}

// Four pixels from their channels in lanes 0..2 (each 0..255): bytes blue, green,
// red and a spare 0.
QVX_TARGET_AVX2 inline __m128i PixelsOfLanes(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    return _mm_shuffle_epi8(bytes, _mm_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128));
}

}  // namespace

void MapThroughLut3D_sse2(const PixelView& source, const PixelView& destination, FilterBounds bounds,
                          const double* table) {
    const double* fraction = FractionTable();
    const __m128d one = _mm_set1_pd(1.0);
    WalkRowsThroughCaches<4>(
        [&](auto store, uint32_t* out, const uint32_t* in) QVX_INLINE_LAMBDA {
            const auto corners = CornersOf<3>(Load<__m128i>(in));
            alignas(16) int32_t point[4][4], largest[4], middle[4], smallest[4];
            for (int k = 0; k < 4; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(point[k]), corners.point[k]);
            _mm_store_si128(reinterpret_cast<__m128i*>(largest), corners.largest);
            _mm_store_si128(reinterpret_cast<__m128i*>(middle), corners.middle);
            _mm_store_si128(reinterpret_cast<__m128i*>(smallest), corners.smallest);
            __m128i channel[3][2];
            for (int half = 0; half < 2; ++half) {
                const int i = 2 * half, j = 2 * half + 1;
                const __m128d fx = _mm_set_pd(fraction[largest[j]], fraction[largest[i]]);
                const __m128d fy = _mm_set_pd(fraction[middle[j]], fraction[middle[i]]);
                const __m128d fz = _mm_set_pd(fraction[smallest[j]], fraction[smallest[i]]);
                const __m128d w0 = _mm_sub_pd(fx, fy), w1 = _mm_sub_pd(one, fx), w2 = _mm_sub_pd(fy, fz), w3 = fz;
                for (int c = 0; c < 3; ++c) {
                    const double* t = table + c;
                    auto at = [&](int k) { return _mm_set_pd(t[point[k][j]], t[point[k][i]]); };
                    __m128d sum = _mm_add_pd(_mm_mul_pd(w0, at(0)), _mm_mul_pd(w1, at(1)));
                    sum = _mm_add_pd(sum, _mm_mul_pd(w2, at(2)));
                    sum = _mm_add_pd(sum, _mm_mul_pd(w3, at(3)));
                    channel[c][half] = ChannelsFromDoubles(sum);
                }
            }
            auto joined = [&](int c) { return _mm_unpacklo_epi64(channel[c][0], channel[c][1]); };
            store(out, PixelsOf(joined(0), joined(1), joined(2)));
        },
        RegionRest(MapThroughLut3D_ref, table),
        RegionOf(destination, bounds), RegionOf(source, bounds));
}

QVX_TARGET_AVX2 void MapThroughLut3D_avx2(const PixelView& source, const PixelView& destination, FilterBounds bounds,
                                          const double* table) {
    WalkRowsThroughCaches<8>(
        [&](auto store, uint32_t* out, const uint32_t* in) QVX_TARGET_AVX2 {
            Terms8 terms;
            StoreTerms(CornersOf<3>(Load<__m256i>(in)), terms);
            for (int i = 0; i < 8; i += 4) {
                const __m128i a = ChannelsOfPixel(table, terms, i), b = ChannelsOfPixel(table, terms, i + 1),
                              c = ChannelsOfPixel(table, terms, i + 2), d = ChannelsOfPixel(table, terms, i + 3);
                store(out + i, PixelsOfLanes(a, b, c, d));
            }
        },
        RegionRest(MapThroughLut3D_ref, table),
        RegionOf(destination, bounds), RegionOf(source, bounds));
}

namespace {

// Operations are written with every lane selected where GCC 12 warns on its
// header's plain forms, which start from an undefined value.
constexpr __mmask8 kAll8 = 0xFF, kAll4 = 0xF;

// Lut3DFraction of eight remainders (0..16), looked up rather than divided: the
// table's doubles 0..15 in two registers, 16 / 17.0 put in where the remainder is 16.
struct FractionLookup {
    __m512d low, high, last;
};

QVX_TARGET_AVX512 inline __m512d FractionsOf8(const FractionLookup& lookup, __m256i remainders) {
    const __m512d looked = _mm512_permutex2var_pd(lookup.low, _mm512_maskz_cvtepu32_epi64(kAll8, remainders), lookup.high);
    return _mm512_mask_mov_pd(looked, _mm256_cmpeq_epi32_mask(remainders, _mm256_set1_epi32(16)), lookup.last);
}

QVX_TARGET_AVX512 inline __m256i Half(__m512i v, int half) {
    return half ? _mm512_maskz_extracti64x4_epi64(kAll4, v, 1) : _mm512_maskz_extracti64x4_epi64(kAll4, v, 0);
}

// The points and weights of up to 64 pixels, written for a run of pixels before
// any of them is summed, so that the sums' loads read what the stores wrote long
// before: a load of one lane from a wide store just made waits for that store.
struct Terms64 {
    alignas(64) double weight[4][64];
    alignas(64) int32_t point[4][64];
};

QVX_TARGET_AVX512 inline void StoreTerms16(const FractionLookup& lookup, __m512i pixels, Terms64& terms, int at) {
    const auto corners = CornersOf<4>(pixels);
    const __m512d one = _mm512_set1_pd(1.0);
    for (int half = 0; half < 2; ++half) {
        const __m512d fx = FractionsOf8(lookup, Half(corners.largest, half)),
                      fy = FractionsOf8(lookup, Half(corners.middle, half)),
                      fz = FractionsOf8(lookup, Half(corners.smallest, half));
        _mm512_store_pd(terms.weight[0] + at + 8 * half, _mm512_sub_pd(fx, fy));
        _mm512_store_pd(terms.weight[1] + at + 8 * half, _mm512_sub_pd(one, fx));
        _mm512_store_pd(terms.weight[2] + at + 8 * half, _mm512_sub_pd(fy, fz));
        _mm512_store_pd(terms.weight[3] + at + 8 * half, fz);
    }
    for (int k = 0; k < 4; ++k) _mm512_store_si512(terms.point[k] + at, corners.point[k]);
}

}  // namespace

QVX_TARGET_AVX512 void MapThroughLut3D_avx512(const PixelView& source, const PixelView& destination,
                                              FilterBounds bounds, const double* table) {
    const double* fraction = FractionTable();
    const FractionLookup lookup{_mm512_loadu_pd(fraction), _mm512_loadu_pd(fraction + 8),
                                _mm512_set1_pd(fraction[16])};
    constexpr int32_t kPoints = kLut3DPoints * kLut3DPoints * kLut3DPoints;
    std::unique_ptr<double[]> memory(new (std::nothrow) double[4 * kPoints + 8]);
    if (!memory) return MapThroughLut3D_avx2(source, destination, bounds, table);
    double* const padded = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(memory.get()) + 63) & ~uintptr_t{63});
    for (int32_t p = 0; p < kPoints; ++p) {
        for (int c = 0; c < 3; ++c) padded[4 * p + c] = table[3 * p + c];
        padded[4 * p + 3] = 0.0;
    }
    Terms64 terms;
    auto run = [&](auto store, uint32_t* out, const uint32_t* in, int pixels) QVX_TARGET_AVX512 {
        for (int i = 0; i < pixels; i += 16) StoreTerms16(lookup, _mm512_loadu_si512(in + i), terms, i);
        for (int i = 0; i < pixels; i += 4)
            store(out + i, PixelsOfLanes(ChannelsOfPixel(padded, terms, i), ChannelsOfPixel(padded, terms, i + 1),
                                         ChannelsOfPixel(padded, terms, i + 2), ChannelsOfPixel(padded, terms, i + 3)));
    };
    // Runs of 64 pixels, then of 16, then the reference.
    const auto rest = [&](PixelView out, PixelView in) QVX_TARGET_AVX512 {
        WalkRowsThroughCaches<16>(
            [&](auto store, uint32_t* at, const uint32_t* from) QVX_TARGET_AVX512 { run(store, at, from, 16); },
            RegionRest(MapThroughLut3D_ref, table), out, in);
    };
    WalkRowsThroughCaches<64>(
        [&](auto store, uint32_t* out, const uint32_t* in) QVX_TARGET_AVX512 { run(store, out, in, 64); }, rest,
        RegionOf(destination, bounds), RegionOf(source, bounds));
}
