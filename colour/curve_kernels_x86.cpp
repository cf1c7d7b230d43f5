// The channel lookup with AVX2: eight pixels a step, each colour byte's new value
// gathered from a table of placed words, the spare byte kept or zeroed by a mask.
// A large picture looks green and blue up together, in one table of 65536 placed
// words built for the call: two gathers a step instead of three.
#include <memory>
#include <new>

#include "colour/curve_kernels.h"
#include "pixels/vector_rows.h"

namespace {

// Pictures of this many pixels and more repay building the pair table.
constexpr int64_t kPairTablePixels = int64_t{1} << 17;

QVX_TARGET_AVX2 inline __m256i Gather(const uint32_t* table, __m256i index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
}

// Green and blue placed for every value of a word's low 16 bits; null when the
// picture is too small to repay it or the memory is not there.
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
    const __m256i byte = _mm256_set1_epi32(0xFF), low = _mm256_set1_epi32(0xFFFF);
    const __m256i spareMask = _mm256_set1_epi32(static_cast<int>(t.spareMask));
    auto kept = [&](__m256i p) QVX_TARGET_AVX2 {
        return _mm256_or_si256(_mm256_and_si256(p, spareMask),
                               Gather(t.red, _mm256_and_si256(_mm256_srli_epi32(p, 16), byte)));
    };
    const int32_t whole =
        pairs ? ForWholeVectors<8>(
                    [&](uint32_t* at) QVX_TARGET_AVX2 {
                        const __m256i p = Load8(at);
                        Store8(at, _mm256_or_si256(kept(p), Gather(pairs.get(), _mm256_and_si256(p, low))));
                    },
                    view)
              : ForWholeVectors<8>(
                    [&](uint32_t* at) QVX_TARGET_AVX2 {
                        const __m256i p = Load8(at);
                        const __m256i g = Gather(t.green, _mm256_and_si256(_mm256_srli_epi32(p, 8), byte));
                        Store8(at,
                               _mm256_or_si256(kept(p), _mm256_or_si256(g, Gather(t.blue, _mm256_and_si256(p, byte)))));
                    },
                    view);
    MapChannels_ref(view.columnsFrom(whole), red, green, blue, spare);
}
