// The channel lookup with AVX2: eight pixels a step, each colour byte's new value
// gathered from a table of placed words, the spare byte kept or zeroed by a mask.
// A large picture looks green and blue up together, in one table of 65536 placed
// words built for the call: two gathers a step instead of three. With AVX-512
// VBMI: every byte of sixteen pixels looked up in each table by byte permutes,
// and each byte kept from its own channel's lookup. The gathers and the byte
// permutes are raw intrinsics: each has one width, and no other kernel uses them.
#include <memory>
#include <new>

#include "colour/curves_kernels.h"
#include "pixels/vector_rows.h"

namespace {

// Pictures of this many pixels and more repay building the pair table.
constexpr int64_t kPairTablePixels = int64_t{1} << 17;

// Written out with the indexes in vector register 1: QEMU 7.2 (the emulation the
// tests run under where the kernel refuses 32-bit code) reads a gather whose
// indexes sit in register 4 as if it had none, and the compiler's choice of
// register would then decide the result. The table is an input of unknown size
// (the "m" operand), so that no other memory need be reloaded around the gather.
QVX_TARGET_AVX2 inline __m256i Gather(const uint32_t* table, __m256i index) {
    register __m256i indexes asm("xmm1") = index;
    __m256i mask = _mm256_set1_epi32(-1), words = _mm256_setzero_si256();
    __asm__("vpgatherdd %[mask], (%[table],%[indexes],4), %[words]"
            : [words] "+&x"(words), [mask] "+&x"(mask)
            : [table] "r"(table), [indexes] "x"(indexes), "m"(*reinterpret_cast<const uint32_t(*)[]>(table)));
    return words;
}

// Green and blue placed for every value of a word's low 16 bits; null when the
// picture is too small to repay it or the memory is not there.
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

std::unique_ptr<uint32_t[]> PairTable(const PixelView& view, const PlacedTables& t) {
    if (int64_t{view.width} * view.height < kPairTablePixels) return nullptr;
    std::unique_ptr<uint32_t[]> pairs(new (std::nothrow) uint32_t[65536]);
    if (pairs)
        for (uint32_t i = 0; i < 65536; ++i) pairs[i] = t.green[i >> 8] | t.blue[i & 0xFF];
    return pairs;
}

}  // namespace

QVX_TARGET_AVX2 void MapChannels_avx2(const PixelView& view, const uint8_t* red, const uint8_t* green,
                                      const uint8_t* blue, SpareByte spare) {
    const PlacedTables t(red, green, blue, spare);
    const std::unique_ptr<uint32_t[]> pairs = PairTable(view, t);
    const __m256i low = Splat<__m256i>(0xFFFF), spareMask = Splat<__m256i>(static_cast<int>(t.spareMask));
    auto kept = [&](__m256i p) QVX_TARGET_AVX2 {
        return Or(And(p, spareMask), Gather(t.red, ChannelOf<kRedShift>(p)));
    };
    const auto rest = [&](const PixelView& columns) { MapChannels_ref(columns, red, green, blue, spare); };
    if (pairs)
        WalkRows<8>(
            [&](uint32_t* at) QVX_TARGET_AVX2 {
                const __m256i p = Load<__m256i>(at);
                Store(at, Or(kept(p), Gather(pairs.get(), And(p, low))));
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
    const ByteTable r = ByteTableOf(red), g = ByteTableOf(green), b = ByteTableOf(blue);
    // Bytes 1, 2 and 3 of every pixel, from the top bits of a vector's bytes: the
    // 32-bit build has no 64-bit register to move a constant mask from, and writes
    // it to memory in two halves, each step loading it whole, which waits for both
    // to leave the store buffer (the loop took about three times as long so).
    const auto bytesOfWords = [](uint32_t topBits) QVX_TARGET_AVX512_VBMI {
        return _mm512_movepi8_mask(_mm512_set1_epi32(static_cast<int32_t>(topBits)));
    };
    const __mmask64 greenBytes = bytesOfWords(0x00008000u), redBytes = bytesOfWords(0x00800000u),
                    spareBytes = bytesOfWords(0x80000000u);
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
