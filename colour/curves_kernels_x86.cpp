// The channel lookup with AVX2: eight pixels a step, each colour byte's new value
// gathered from a table of placed words, the spare byte kept or zeroed by a mask.
// A large picture looks green and blue up together, in one table of 65536 placed
// words built for the call: two gathers a step instead of three. With AVX-512
// VBMI: every byte of sixteen pixels looked up in each table by byte permutes,
// and each byte kept from its own channel's lookup. The gathers and the byte
// permutes are raw intrinsics: each has one width, and no other kernel uses them.
#include <cstddef>
#include <memory>
#include <new>

#include "colour/curves_kernels.h"
#include "pixels/vector_rows.h"

namespace {

// Pictures of this many pixels and more repay building the pair table.
constexpr int64_t kPairTablePixels = int64_t{1} << 17;
// The pair table's words: one for every value of green and blue together.
constexpr uint32_t kPairTableWords = 65536;

// Written out with the indexes in vector register 1: QEMU 7.2 (the emulation the
// tests run under where the kernel refuses 32-bit code) reads a gather whose
// indexes sit in register 4 as if it had none, and the compiler's choice of
// register would then decide the result. The table, of its own size, is an input
// (the "m" operand), so that no other memory need be reloaded around the gather.
template <std::size_t Words>
QVX_TARGET_AVX2 inline __m256i Gather(const uint32_t (&table)[Words], __m256i index) {
    register __m256i indexes asm("ymm1") = index;
    __m256i mask = _mm256_set1_epi32(-1), words = _mm256_setzero_si256();
    __asm__("vpgatherdd %[mask], (%[table],%[indexes],4), %[words]"
            : [words] "+&x"(words), [mask] "+&x"(mask)
            : [table] "r"(&table[0]), [indexes] "x"(indexes), "m"(table));
    return words;
}

// A 256-entry byte table as four vectors of 64 entries.
struct ByteTable {
    __m512i part[4];
};

QVX_TARGET_AVX512_VBMI inline ByteTable ByteTableOf(const uint8_t* entries) {
    ByteTable t;
    for (int k = 0; k < 4; ++k) t.part[k] = _mm512_loadu_si512(entries + 64 * k);
    return t;
}

// t[v] for every byte v: its low seven bits pick an entry of the lower or the upper
// half, its top bit (set in `upper`) picks the half.
QVX_TARGET_AVX512_VBMI inline __m512i LookUp(const ByteTable& t, __m512i v, __mmask64 upper) {
    return _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(t.part[0], v, t.part[1]),
                                  _mm512_permutex2var_epi8(t.part[2], v, t.part[3]));
}

// Green and blue placed for every value of a word's low 16 bits; null when the
// picture is too small to repay it or the memory is not there.
struct PairWords {
    uint32_t words[kPairTableWords];
};

std::unique_ptr<PairWords> PairTable(const PixelView& view, const PlacedTables& t) {
    if (int64_t{view.width} * view.height < kPairTablePixels) return nullptr;
    std::unique_ptr<PairWords> pairs(new (std::nothrow) PairWords);
    if (pairs)
        for (uint32_t i = 0; i < kPairTableWords; ++i) pairs->words[i] = t.green[i >> 8] | t.blue[i & 0xFF];
    return pairs;
}

// Bytes whose words' bits are set in `topBits`, from the top bits of a vector's
// bytes: the 32-bit build has no 64-bit register to move a constant mask from, and
// writes it to memory in two halves, each step loading it whole, which waits for
// both to leave the store buffer (the loop took about three times as long so).
QVX_TARGET_AVX512_VBMI inline __mmask64 BytesOfWords(uint32_t topBits) {
    return _mm512_movepi8_mask(_mm512_set1_epi32(static_cast<int32_t>(topBits)));
}

#if defined(__i386__)
// The 32-bit build's eight vector registers hold one channel's table, not three, so
// the one-pass form reloads two tables from the stack every step. In pictures larger
// than the caches that costs far more than the loads: at 4096 x 3072 the pass took
// two and a half times as long as the 64-bit build's, which took as long when made to
// reload its tables too. Such pictures (of kTargetAroundCachesBytes and more, the
// size from which targets are written around the caches) are mapped in runs of up
// to 64 vectors of a row (4 KB), one channel at a time with its table in registers:
// the first channel's pass fetches the next run, the other two find theirs in the
// first-level cache (in the cache, the one-pass form stays a little faster).
constexpr int32_t kRunVectors = 64;

// The channel in `channelBytes` of `vectors` vectors from `at` looked up in `entries`,
// the other bytes kept, then every byte outside `kept` zeroed.
QVX_TARGET_AVX512_VBMI inline void MapChannelOfRun(uint32_t* at, int32_t vectors, const uint8_t* entries,
                                                   __mmask64 channelBytes, __mmask64 kept, bool fetchNextRun) {
    const ByteTable t = ByteTableOf(entries);
    for (int32_t k = 0; k < vectors; ++k) {
        uint32_t* v = at + 16 * k;
        if (fetchNextRun) _mm_prefetch(reinterpret_cast<const char*>(v + 16 * kRunVectors), _MM_HINT_T0);
        const __m512i p = _mm512_loadu_si512(v);
        const __m512i mapped = _mm512_mask_blend_epi8(channelBytes, p, LookUp(t, p, _mm512_movepi8_mask(p)));
        _mm512_storeu_si512(v, _mm512_maskz_mov_epi8(kept, mapped));
    }
}

QVX_TARGET_AVX512_VBMI void MapChannelsInRuns(const PixelView& view, const uint8_t* red, const uint8_t* green,
                                              const uint8_t* blue, SpareByte spare) {
    const __mmask64 all = ~__mmask64{0}, blueBytes = BytesOfWords(0x00000080u), greenBytes = BytesOfWords(0x00008000u),
                    redBytes = BytesOfWords(0x00800000u);
    const __mmask64 keptAtLast = spare == SpareByte::Keep ? all : ~BytesOfWords(0x80000000u);
    const int32_t vectors = view.width > 0 ? view.width / 16 : 0;
    for (int32_t y = 0; y < view.height; ++y)
        for (int32_t x = 0; x < vectors; x += kRunVectors) {
            uint32_t* at = view.row(y) + 16 * x;
            const int32_t n = vectors - x < kRunVectors ? vectors - x : kRunVectors;
            MapChannelOfRun(at, n, blue, blueBytes, all, true);
            MapChannelOfRun(at, n, green, greenBytes, all, false);
            MapChannelOfRun(at, n, red, redBytes, keptAtLast, false);
        }
    if (16 * vectors < view.width) MapChannels_ref(view.columnsFrom(16 * vectors), red, green, blue, spare);
}
#endif

}  // namespace

QVX_TARGET_AVX2 void MapChannels_avx2(const PixelView& view, const uint8_t* red, const uint8_t* green,
                                      const uint8_t* blue, SpareByte spare) {
    const PlacedTables t(red, green, blue, spare);
    const std::unique_ptr<PairWords> pairs = PairTable(view, t);
    const __m256i low = Splat<__m256i>(0xFFFF), spareMask = Splat<__m256i>(static_cast<int>(t.spareMask));
    auto kept = [&](__m256i p) QVX_TARGET_AVX2 {
        return Or(And(p, spareMask), Gather(t.red, ChannelOf<kRedShift>(p)));
    };
    const auto rest = [&](const PixelView& columns) { MapChannels_ref(columns, red, green, blue, spare); };
    if (pairs)
        WalkRows<8>(
            [&](uint32_t* at) QVX_TARGET_AVX2 {
                const __m256i p = Load<__m256i>(at);
                Store(at, Or(kept(p), Gather(pairs->words, And(p, low))));
            },
            rest, view);
    else
        WalkRows<8>(
            [&](uint32_t* at) QVX_TARGET_AVX2 {
                const __m256i p = Load<__m256i>(at);
                const __m256i g = Gather(t.green, ChannelOf<kGreenShift>(p));
                Store(at, Or(kept(p), Or(g, Gather(t.blue, ChannelOf<kBlueShift>(p)))));
            },
            rest, view);
}

QVX_TARGET_AVX512_VBMI void MapChannels_avx512(const PixelView& view, const uint8_t* red, const uint8_t* green,
                                               const uint8_t* blue, SpareByte spare) {
#if defined(__i386__)
    if (int64_t{view.width} * view.height * 4 >= kTargetAroundCachesBytes)
        return MapChannelsInRuns(view, red, green, blue, spare);
#endif
    const ByteTable r = ByteTableOf(red), g = ByteTableOf(green), b = ByteTableOf(blue);
    const __mmask64 greenBytes = BytesOfWords(0x00008000u), redBytes = BytesOfWords(0x00800000u),
                    spareBytes = BytesOfWords(0x80000000u);
    const __mmask64 keptBytes = spare == SpareByte::Keep ? spareBytes : 0;
    WalkRows<16>(
        [&](uint32_t* at) QVX_TARGET_AVX512_VBMI {
            const __m512i p = _mm512_loadu_si512(at);
            const __mmask64 upper = _mm512_movepi8_mask(p);
            __m512i out = _mm512_mask_blend_epi8(greenBytes, LookUp(b, p, upper), LookUp(g, p, upper));
            out = _mm512_mask_blend_epi8(redBytes, out, LookUp(r, p, upper));
            out = _mm512_mask_blend_epi8(spareBytes, out, _mm512_maskz_mov_epi8(keptBytes, p));
            _mm512_storeu_si512(at, out);
        },
        [&](const PixelView& columns) { MapChannels_ref(columns, red, green, blue, spare); }, view);
}
