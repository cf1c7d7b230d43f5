// The 3D lookup with SSE2, AVX2 and AVX-512, the tetrahedron chosen by masks instead of
// branches. The reference's six branches all have one shape: with x the
// channel of the largest fraction, y the middle and z the smallest (ties broken as
// its strict comparisons break them), the points are p000 + step(x), p000,
// p000 + step(x) + step(y) = p111 - step(z) and p111, weighted fx - fy, 1 - fx,
// fy - fz and fz.
//
// SSE2 keeps pixels in the lanes: two pixels per register, one channel at a time.
// AVX2 puts a point's three output channels in the lanes instead: they are adjacent
// doubles of the table, so one unaligned load fetches them (and one more double,
// which never reaches a result), and a pixel costs four loads rather than twelve
// gathered elements. AVX-512 keeps those sums (two pixels' sums in a 512-bit
// register measured no faster, gathers of one element a lane slower) but finds the
// fractions by a permute of a table held in two registers instead of dividing,
// writes the terms of 64 pixels before it sums the first of them, and reads the
// points from a copy of the table with four doubles a point, 32-byte aligned, so
// that no load straddles two cache lines.
#include <immintrin.h>

#include <cstdint>
#include <memory>
#include <new>

#include "pixels/channel.h"
#include "filters/lut3d_kernels.h"
#include "pixels/cpu_level.h"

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

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// A channel's remainder mod 17 and its step to the upper lattice point.
struct Axis {
    __m128i remainder, step;
};

// For four pixels: the element numbers of the four points (channel 0) and the
// remainders of the largest, middle and smallest fractions.
struct Corners {
    __m128i point[4];
    __m128i largest, middle, smallest;
};

inline Corners CornersOf(__m128i pixels) {
    const __m128i byte = _mm_set1_epi32(255);
    const __m128i value[3] = {_mm_and_si128(_mm_srli_epi32(pixels, 16), byte),
                              _mm_and_si128(_mm_srli_epi32(pixels, 8), byte), _mm_and_si128(pixels, byte)};
    // v / 17 as (v x 241) >> 12, equal for 0..255; every product fits 16 bits.
    const int16_t kStride[3] = {kLut3DPoints * kLut3DPoints * 3, kLut3DPoints * 3, 3};
    __m128i p000 = _mm_setzero_si128(), allSteps = _mm_setzero_si128();
    Axis axis[3];
    for (int c = 0; c < 3; ++c) {
        const __m128i cell = _mm_srli_epi32(_mm_mullo_epi16(value[c], _mm_set1_epi32(241)), 12);
        axis[c].remainder = _mm_sub_epi32(value[c], _mm_mullo_epi16(cell, _mm_set1_epi32(17)));
        // No step from the last cell, where only 255 lies.
        axis[c].step = _mm_andnot_si128(_mm_cmpeq_epi32(value[c], byte), _mm_set1_epi32(kStride[c]));
        p000 = _mm_add_epi32(p000, _mm_mullo_epi16(cell, _mm_set1_epi32(kStride[c])));
        allSteps = _mm_add_epi32(allSteps, axis[c].step);
    }
    const Axis& r = axis[0];
    const Axis& g = axis[1];
    const Axis& b = axis[2];
    const __m128i rg = _mm_cmpgt_epi32(r.remainder, g.remainder), gb = _mm_cmpgt_epi32(g.remainder, b.remainder),
                  rb = _mm_cmpgt_epi32(r.remainder, b.remainder), bg = _mm_cmpgt_epi32(b.remainder, g.remainder),
                  br = _mm_cmpgt_epi32(b.remainder, r.remainder);
    auto pick = [](__m128i mask, const Axis& ifSet, const Axis& otherwise) {
        return Axis{Select(mask, ifSet.remainder, otherwise.remainder), Select(mask, ifSet.step, otherwise.step)};
    };
    // Red above green: (r, g, b) when green is above blue, else (r, b, g) when red
    // is above blue, else (b, r, g).
    const Axis x1 = pick(_mm_or_si128(gb, rb), r, b), y1 = pick(gb, g, pick(rb, b, r)), z1 = pick(gb, b, g);
    // Otherwise: (b, g, r) when blue is above green, else (g, b, r) when blue is
    // above red, else (g, r, b).
    const Axis x2 = pick(bg, b, g), y2 = pick(bg, g, pick(br, b, r)), z2 = pick(_mm_or_si128(bg, br), r, b);
    const Axis x = pick(rg, x1, x2), y = pick(rg, y1, y2), z = pick(rg, z1, z2);
    Corners corners;
    corners.point[0] = _mm_add_epi32(p000, x.step);
    corners.point[1] = p000;
    corners.point[2] = _mm_add_epi32(corners.point[0], y.step);
    corners.point[3] = _mm_add_epi32(p000, allSteps);  // p111
    corners.largest = x.remainder;
    corners.middle = y.remainder;
    corners.smallest = z.remainder;
    return corners;
}

inline __m128i PixelsOfChannels(const __m128i channel[3]) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(channel[0], kRedShift), _mm_slli_epi32(channel[1], kGreenShift)),
                        channel[2]);
}

// ChannelFromDouble for two lanes: max(v, 0) gives 0 for NaN, and what is left
// truncates exactly.
inline __m128i ChannelsSse2(__m128d sum) {
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(sum, _mm_setzero_pd()), _mm_set1_pd(255.0)));
}

// For eight pixels, the element numbers of the four points and the remainders of
// the largest, middle and smallest fractions. The remainders are the maximum, the
// median and the minimum, whichever channels tie; the choice among tied channels
// only decides the points, and follows the reference: the largest is red when red
// is above both others, green when neither is above green, else blue; the
// smallest is red when red is not above green and below blue, green when red is
// above green and green is not above blue, else blue.
struct Corners8 {
    __m256i point[4];
    __m256i largest, middle, smallest;
};

QVX_TARGET_AVX2 inline __m256i Select8(__m256i mask, __m256i ifSet, __m256i otherwise) {
    return _mm256_blendv_epi8(otherwise, ifSet, mask);
}

QVX_TARGET_AVX2 inline Corners8 CornersOf8(__m256i pixels) {
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i value[3] = {_mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte),
                              _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte), _mm256_and_si256(pixels, byte)};
    // v / 17 as (v x 241) >> 12, equal for 0..255; every product fits 16 bits.
    const int16_t kStride[3] = {kLut3DPoints * kLut3DPoints * 3, kLut3DPoints * 3, 3};
    __m256i p000 = _mm256_setzero_si256(), p111 = _mm256_setzero_si256(), m[3], step[3];
    for (int c = 0; c < 3; ++c) {
        const __m256i cell = _mm256_srli_epi32(_mm256_mullo_epi16(value[c], _mm256_set1_epi32(241)), 12);
        m[c] = _mm256_sub_epi32(value[c], _mm256_mullo_epi16(cell, _mm256_set1_epi32(17)));
        // No step from the last cell, where only 255 lies.
        step[c] = _mm256_andnot_si256(_mm256_cmpeq_epi32(value[c], byte), _mm256_set1_epi32(kStride[c]));
        p000 = _mm256_add_epi32(p000, _mm256_mullo_epi16(cell, _mm256_set1_epi32(kStride[c])));
        p111 = _mm256_add_epi32(p111, step[c]);
    }
    p111 = _mm256_add_epi32(p111, p000);
    const __m256i rg = _mm256_cmpgt_epi32(m[0], m[1]), gb = _mm256_cmpgt_epi32(m[1], m[2]),
                  rb = _mm256_cmpgt_epi32(m[0], m[2]), bg = _mm256_cmpgt_epi32(m[2], m[1]),
                  br = _mm256_cmpgt_epi32(m[2], m[0]);
    const __m256i stepX = Select8(_mm256_and_si256(rg, rb), step[0], Select8(_mm256_or_si256(rg, bg), step[2], step[1]));
    const __m256i stepZ =
        Select8(_mm256_andnot_si256(rg, br), step[0], Select8(_mm256_andnot_si256(gb, rg), step[1], step[2]));
    Corners8 corners;
    corners.point[0] = _mm256_add_epi32(p000, stepX);
    corners.point[1] = p000;
    corners.point[2] = _mm256_sub_epi32(p111, stepZ);
    corners.point[3] = p111;
    corners.largest = _mm256_max_epi32(_mm256_max_epi32(m[0], m[1]), m[2]);
    corners.smallest = _mm256_min_epi32(_mm256_min_epi32(m[0], m[1]), m[2]);
    const __m256i total = _mm256_add_epi32(_mm256_add_epi32(m[0], m[1]), m[2]);
    corners.middle = _mm256_sub_epi32(_mm256_sub_epi32(total, corners.largest), corners.smallest);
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

// ChannelFromDouble for four lanes: max(v, 0) gives 0 for NaN, and what is left
// truncates exactly.
QVX_TARGET_AVX2 inline __m128i ChannelsAvx2(__m256d sum) {
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(sum, _mm256_setzero_pd()), _mm256_set1_pd(255.0)));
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
    return ChannelsAvx2(sum);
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
    const int32_t x = ForWholeRegionVectors<4>(
        [&](const uint32_t* in, uint32_t* out) {
            const Corners corners = CornersOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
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
                    channel[c][half] = ChannelsSse2(sum);
                }
            }
            __m128i joined[3];
            for (int c = 0; c < 3; ++c) joined[c] = _mm_unpacklo_epi64(channel[c][0], channel[c][1]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PixelsOfChannels(joined));
        },
        source, destination, bounds);
    FinishRegionColumns(MapThroughLut3D_ref, source, destination, bounds, x, table);
}

QVX_TARGET_AVX2 void MapThroughLut3D_avx2(const PixelView& source, const PixelView& destination, FilterBounds bounds,
                                          const double* table) {
    const int32_t x = ForWholeRegionVectors<8>(
        [&](const uint32_t* in, uint32_t* out) QVX_TARGET_AVX2 {
            Terms8 terms;
            StoreTerms(CornersOf8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in))), terms);
            for (int i = 0; i < 8; i += 4) {
                const __m128i a = ChannelsOfPixel(table, terms, i), b = ChannelsOfPixel(table, terms, i + 1),
                              c = ChannelsOfPixel(table, terms, i + 2), d = ChannelsOfPixel(table, terms, i + 3);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), PixelsOfLanes(a, b, c, d));
            }
        },
        source, destination, bounds);
    FinishRegionColumns(MapThroughLut3D_ref, source, destination, bounds, x, table);
}

namespace {

// Operations are written with every lane selected where GCC 12 warns on its
// header's plain forms, which start from an undefined value.
constexpr __mmask16 kAll16 = 0xFFFF;
constexpr __mmask8 kAll8 = 0xFF, kAll4 = 0xF;

// For sixteen pixels: CornersOf8's points and remainders, in 512-bit lanes with
// mask registers for the comparisons, the points numbered in a table of four
// doubles a point.
struct Corners16 {
    __m512i point[4];
    __m512i largest, middle, smallest;
};

QVX_TARGET_AVX512 inline Corners16 CornersOf16(__m512i pixels) {
    const __m512i byte = _mm512_set1_epi32(255);
    const __m512i value[3] = {_mm512_and_si512(_mm512_maskz_srli_epi32(kAll16, pixels, 16), byte),
                              _mm512_and_si512(_mm512_maskz_srli_epi32(kAll16, pixels, 8), byte), _mm512_and_si512(pixels, byte)};
    const int32_t kStride[3] = {kLut3DPoints * kLut3DPoints * 4, kLut3DPoints * 4, 4};
    __m512i p000 = _mm512_setzero_si512(), p111 = _mm512_setzero_si512(), m[3], step[3];
    for (int c = 0; c < 3; ++c) {
        const __m512i cell = _mm512_maskz_srli_epi32(kAll16, _mm512_mullo_epi16(value[c], _mm512_set1_epi32(241)), 12);
        m[c] = _mm512_sub_epi32(value[c], _mm512_mullo_epi16(cell, _mm512_set1_epi32(17)));
        step[c] = _mm512_maskz_mov_epi32(_mm512_cmpneq_epi32_mask(value[c], byte), _mm512_set1_epi32(kStride[c]));
        p000 = _mm512_add_epi32(p000, _mm512_mullo_epi16(cell, _mm512_set1_epi32(kStride[c])));
        p111 = _mm512_add_epi32(p111, step[c]);
    }
    p111 = _mm512_add_epi32(p111, p000);
    const __mmask16 rg = _mm512_cmpgt_epi32_mask(m[0], m[1]), gb = _mm512_cmpgt_epi32_mask(m[1], m[2]),
                    rb = _mm512_cmpgt_epi32_mask(m[0], m[2]), bg = _mm512_cmpgt_epi32_mask(m[2], m[1]),
                    br = _mm512_cmpgt_epi32_mask(m[2], m[0]);
    const __m512i stepX = _mm512_mask_blend_epi32(rg & rb, _mm512_mask_blend_epi32(rg | bg, step[1], step[2]), step[0]);
    const __m512i stepZ =
        _mm512_mask_blend_epi32(~rg & br, _mm512_mask_blend_epi32(~gb & rg, step[2], step[1]), step[0]);
    Corners16 corners;
    corners.point[0] = _mm512_add_epi32(p000, stepX);
    corners.point[1] = p000;
    corners.point[2] = _mm512_sub_epi32(p111, stepZ);
    corners.point[3] = p111;
    corners.largest = _mm512_maskz_max_epi32(kAll16, _mm512_maskz_max_epi32(kAll16, m[0], m[1]), m[2]);
    corners.smallest = _mm512_maskz_min_epi32(kAll16, _mm512_maskz_min_epi32(kAll16, m[0], m[1]), m[2]);
    const __m512i total = _mm512_add_epi32(_mm512_add_epi32(m[0], m[1]), m[2]);
    corners.middle = _mm512_sub_epi32(_mm512_sub_epi32(total, corners.largest), corners.smallest);
    return corners;
}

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
    const Corners16 corners = CornersOf16(pixels);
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
    auto run = [&](const uint32_t* in, uint32_t* out, int pixels) QVX_TARGET_AVX512 {
        for (int i = 0; i < pixels; i += 16) StoreTerms16(lookup, _mm512_loadu_si512(in + i), terms, i);
        for (int i = 0; i < pixels; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             PixelsOfLanes(ChannelsOfPixel(padded, terms, i), ChannelsOfPixel(padded, terms, i + 1),
                                           ChannelsOfPixel(padded, terms, i + 2), ChannelsOfPixel(padded, terms, i + 3)));
    };
    bounds.left = ForWholeRegionVectors<64>(
        [&](const uint32_t* in, uint32_t* out) QVX_TARGET_AVX512 { run(in, out, 64); }, source, destination, bounds);
    const int32_t x = ForWholeRegionVectors<16>(
        [&](const uint32_t* in, uint32_t* out) QVX_TARGET_AVX512 { run(in, out, 16); }, source, destination, bounds);
    FinishRegionColumns(MapThroughLut3D_ref, source, destination, bounds, x, table);
}
