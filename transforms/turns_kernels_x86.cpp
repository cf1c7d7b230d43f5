// The turns and the mirrors with SSE2 and AVX-512 vectors.
//
// A quarter turn reads rows and writes columns. It goes through tiles, so that
// the destination lines a tile writes stay in cache while its rows are read, and
// within a tile through blocks of 4 x 4 pixels, each transposed in registers and
// written as four destination row pieces. The rows and columns left over beside
// the blocks go to the plain routine, as views of their own. A picture larger than
// the caches goes instead through strips of 32 source rows, each block of 16 x 4
// pixels making four whole 64-byte destination lines that are stored around the
// caches (non-temporal stores): the destination is then never read in, and the
// stores, each line written at once, leave in full lines. Two blocks one above the
// other write two neighbouring lines of each destination row (measured 10 % faster
// than one; four were slower). The mirror reverses the words of a vector; for
// pictures larger than the caches it too stores around them, as does the
// top-bottom mirror. The half turn is the mirror into the destination walked from
// its last row. AVX2 forms (8 x 8 blocks, and 32-byte vectors mostly split across
// cache lines) measured slower, so there are none; the AVX-512 forms (16 x 16
// blocks, 64-byte vectors, below) halve the turns' time on a Zen 5.
//
// Loads and stores (through the caches or around them) are the shared vector
// operations; the transposes, lane shuffles and word reversal stay raw intrinsics,
// as no other kernel moves words across lanes this way and the shared operations
// have no such forms.
#include <immintrin.h>

#include <algorithm>

#include "pixels/cpu_level.h"
#include "pixels/vector_rows.h"
#include "transforms/turns_kernels.h"

namespace {

// Tiles of source rows and columns (multiples of the block sizes), walked a column
// of blocks at a time: the destination rows of a column of blocks are then
// written from one end of the tile to the other while they are in cache, and the
// tile's source lines, read part by part, stay there. Tall narrow tiles did best
// of the shapes measured (8 to 4096 rows, 8 to 128 columns).
constexpr int32_t kTileRows = 256, kTileColumns = 32;

// Rows a, b, c, d in; column i of them (a[i], b[i], c[i], d[i]) out as v[i].
inline void Transpose4(__m128i a, __m128i b, __m128i c, __m128i d, __m128i v[4]) {
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    v[0] = _mm_unpacklo_epi64(ab0, cd0);
    v[1] = _mm_unpackhi_epi64(ab0, cd0);
    v[2] = _mm_unpacklo_epi64(ab1, cd1);
    v[3] = _mm_unpackhi_epi64(ab1, cd1);
}

// Rows v[0..15] in; column i of them out as v[i]. Within each 128-bit lane the
// unpacks transpose blocks of 4 x 4; the lane shuffles then gather column i's
// four pieces from the four groups of rows. The unpacks and shuffles (and the
// permute below) are the zero-masked forms
// with every lane chosen, the very same operations: the plain ones start from an
// undefined vector, which GCC 12 warns of.
QVX_TARGET_AVX512 inline void Transpose16(__m512i v[16]) {
    __m512i t[16];
    for (int32_t i = 0; i < 16; i += 2) {
        t[i] = _mm512_maskz_unpacklo_epi32(0xFFFF, v[i], v[i + 1]);
        t[i + 1] = _mm512_maskz_unpackhi_epi32(0xFFFF, v[i], v[i + 1]);
    }
    // v[g + j], lane l: column 4 l + j of rows g..g+3.
    for (int32_t g = 0; g < 16; g += 4) {
        v[g] = _mm512_maskz_unpacklo_epi64(0xFF, t[g], t[g + 2]);
        v[g + 1] = _mm512_maskz_unpackhi_epi64(0xFF, t[g], t[g + 2]);
        v[g + 2] = _mm512_maskz_unpacklo_epi64(0xFF, t[g + 1], t[g + 3]);
        v[g + 3] = _mm512_maskz_unpackhi_epi64(0xFF, t[g + 1], t[g + 3]);
    }
    for (int32_t j = 0; j < 4; ++j) {
        const __m512i even0 = _mm512_maskz_shuffle_i32x4(0xFFFF, v[j], v[4 + j], 0x88),
                      odd0 = _mm512_maskz_shuffle_i32x4(0xFFFF, v[j], v[4 + j], 0xDD);
        const __m512i even1 = _mm512_maskz_shuffle_i32x4(0xFFFF, v[8 + j], v[12 + j], 0x88),
                      odd1 = _mm512_maskz_shuffle_i32x4(0xFFFF, v[8 + j], v[12 + j], 0xDD);
        t[j] = _mm512_maskz_shuffle_i32x4(0xFFFF, even0, even1, 0x88);
        t[8 + j] = _mm512_maskz_shuffle_i32x4(0xFFFF, even0, even1, 0xDD);
        t[4 + j] = _mm512_maskz_shuffle_i32x4(0xFFFF, odd0, odd1, 0x88);
        t[12 + j] = _mm512_maskz_shuffle_i32x4(0xFFFF, odd0, odd1, 0xDD);
    }
    for (int32_t i = 0; i < 16; ++i) v[i] = t[i];
}

// Where the pixels of a block of source rows y.. and columns x.. land: the
// counterclockwise turn (90) writes destination row x + i from position
// H - n - y on with the rows in reverse order, the clockwise one (270) writes
// destination row W - 1 - x - i from position y on with the rows in order.
template <bool Counterclockwise>
struct Turn {
    const PixelView& source;
    const PixelView& destination;
    // Source row k of a block of n rows at y, in the order the destination holds them.
    const uint32_t* sourceRow(int32_t y, int32_t n, int32_t k) const {
        return source.row(Counterclockwise ? y + n - 1 - k : y + k);
    }
    uint32_t* destinationAt(int32_t x, int32_t y, int32_t n, int32_t i) const {
        return Counterclockwise ? destination.row(x + i) + (source.height - n - y)
                                : destination.row(source.width - 1 - x - i) + y;
    }
    void block4(int32_t x, int32_t y) const {
        __m128i v[4];
        Transpose4(Load<__m128i>(sourceRow(y, 4, 0) + x), Load<__m128i>(sourceRow(y, 4, 1) + x),
                   Load<__m128i>(sourceRow(y, 4, 2) + x), Load<__m128i>(sourceRow(y, 4, 3) + x), v);
        for (int32_t i = 0; i < 4; ++i) Store(destinationAt(x, y, 4, i), v[i]);
    }
    // Rows y..y+15 and columns x..x+3: four destination pieces of 16 pixels, each
    // a whole cache line when the strips are placed as Streamed places them.
    void block16Streamed(int32_t x, int32_t y) const {
        for (int32_t q = 0; q < 4; ++q) {
            __m128i v[4];
            Transpose4(Load<__m128i>(sourceRow(y, 16, 4 * q) + x), Load<__m128i>(sourceRow(y, 16, 4 * q + 1) + x),
                       Load<__m128i>(sourceRow(y, 16, 4 * q + 2) + x), Load<__m128i>(sourceRow(y, 16, 4 * q + 3) + x),
                       v);
            for (int32_t i = 0; i < 4; ++i) StoreAround(destinationAt(x, y, 16, i) + 4 * q, v[i]);
        }
    }
    // Rows y..y+15 and columns x..x+15: sixteen destination pieces of 16 pixels,
    // each a whole cache line when the strips are placed as Streamed places them.
    template <bool Around>
    QVX_TARGET_AVX512 void block16x16(int32_t x, int32_t y) const {
        __m512i v[16];
        // Streamed, the sixteen source rows are fetched two lines ahead: measured 8 %
        // faster on a Zen 5 than leaving them to the processor's own prefetch.
        if (Around)
            for (int32_t k = 0; k < 16; ++k)
                _mm_prefetch(reinterpret_cast<const char*>(sourceRow(y, 16, k) + x + 32), _MM_HINT_T0);
        for (int32_t k = 0; k < 16; ++k) v[k] = Load<__m512i>(sourceRow(y, 16, k) + x);
        Transpose16(v);
        for (int32_t i = 0; i < 16; ++i) {
            if (Around)
                StoreAround(destinationAt(x, y, 16, i), v[i]);
            else
                Store(destinationAt(x, y, 16, i), v[i]);
        }
    }
    // The part of the turn for source columns x0..x1-1 and rows y0..y1-1, by the
    // routine given: as a turn of that part into the matching destination part.
    void part(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelRoutine routine) const {
        if (x0 >= x1 || y0 >= y1) return;
        const PixelView piece{source.firstRow + y0 * source.step + 4 * static_cast<intptr_t>(x0), source.step, x1 - x0,
                              y1 - y0};
        uint8_t* first = Counterclockwise ? reinterpret_cast<uint8_t*>(destination.row(x0) + (source.height - y1))
                                          : reinterpret_cast<uint8_t*>(destination.row(source.width - x1) + y0);
        routine(piece, {first, destination.step, y1 - y0, x1 - x0});
    }
    void plain(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        part(x0, y0, x1, y1, Counterclockwise ? Rotate90Pixels_ref : Rotate270Pixels_ref);
    }
};

template <int32_t Block, int32_t TileRows = kTileRows, int32_t TileColumns = kTileColumns, typename Blocks>
[[gnu::always_inline]] inline void Tiled(const PixelView& source, Blocks blocks) {
    const int32_t w = source.width & -Block, h = source.height & -Block;
    for (int32_t y0 = 0; y0 < h; y0 += TileRows)
        for (int32_t x0 = 0; x0 < w; x0 += TileColumns) {
            const int32_t y1 = y0 + TileRows < h ? y0 + TileRows : h, x1 = x0 + TileColumns < w ? x0 + TileColumns : w;
            for (int32_t x = x0; x < x1; x += Block)
                for (int32_t y = y0; y < y1; y += Block) blocks(x, y);
        }
}

template <bool Counterclockwise>
void TurnTiled(const PixelView& source, const PixelView& destination) {
    const Turn<Counterclockwise> turn{source, destination};
    Tiled<4>(source, [&turn](int32_t x, int32_t y) { turn.block4(x, y); });
    const int32_t w = source.width & -4, h = source.height & -4;
    turn.plain(w, 0, source.width, source.height);
    turn.plain(0, h, w, source.height);
}

// The first source row of a strip whose destination pieces start on a cache line.
template <bool Counterclockwise>
int32_t FirstStripRow(uintptr_t firstPixel, int32_t height) {
    return static_cast<int32_t>(Counterclockwise ? (firstPixel + static_cast<uintptr_t>(height)) & 15
                                                 : (0 - firstPixel) & 15);
}

// Strips of 32 source rows over the whole width, the first one placed so that its
// destination pieces start on a cache line; that needs destination rows a whole
// number of lines apart. The rows before the first strip and after the last go
// through the tiles, the columns beside the blocks to the plain routine.
template <bool Counterclockwise>
void TurnStreamed(const PixelView& source, const PixelView& destination) {
    const uintptr_t firstPixel = reinterpret_cast<uintptr_t>(destination.firstRow) / 4;
    if (destination.step % 64 != 0 || reinterpret_cast<uintptr_t>(destination.firstRow) % 4 != 0)
        return TurnTiled<Counterclockwise>(source, destination);
    const int32_t h = source.height, w = source.width & -4;
    const int32_t y0 = FirstStripRow<Counterclockwise>(firstPixel, h);
    const int32_t y1 = y0 + ((h > y0 ? h - y0 : 0) & -32);
    const Turn<Counterclockwise> turn{source, destination};
    for (int32_t y = y0; y < y1; y += 32)
        for (int32_t x = 0; x < w; x += 4) {
            turn.block16Streamed(x, y);
            turn.block16Streamed(x, y + 16);
        }
    _mm_sfence();
    turn.plain(w, y0, source.width, y1);
    turn.part(0, 0, source.width, y0 < y1 ? y0 : h, TurnTiled<Counterclockwise>);
    turn.part(0, y1 > y0 ? y1 : h, source.width, h, TurnTiled<Counterclockwise>);
}

// The AVX-512 forms: blocks of 16 x 16 pixels, in tiles of 64 x 64 (32 KB of
// source and destination lines, within the first-level cache), and for pictures
// larger than the caches strips of 32 source rows, each block making sixteen
// whole 64-byte destination lines stored around the caches with one store each,
// the two blocks one above the other two neighbouring lines of each destination
// row (on a Zen 5 10 % faster than strips of 16 rows, whose lines each open a
// memory page of their own; strips of 64 rows were slower again). What is left
// beside the blocks goes to the SSE2 tiles. On a Zen 5 they take half the time of
// the SSE2 forms; columns of blocks walked down the whole picture measured slower.
template <bool Counterclockwise>
QVX_TARGET_AVX512 void TurnTiled512(const PixelView& source, const PixelView& destination) {
    const Turn<Counterclockwise> turn{source, destination};
    Tiled<16, 64, 64>(source,
                      [&turn](int32_t x, int32_t y) QVX_INLINE_LAMBDA { turn.template block16x16<false>(x, y); });
    const int32_t w = source.width & -16, h = source.height & -16;
    turn.part(w, 0, source.width, source.height, TurnTiled<Counterclockwise>);
    turn.part(0, h, w, source.height, TurnTiled<Counterclockwise>);
}

template <bool Counterclockwise>
QVX_TARGET_AVX512 void TurnStreamed512(const PixelView& source, const PixelView& destination) {
    const uintptr_t firstPixel = reinterpret_cast<uintptr_t>(destination.firstRow) / 4;
    if (destination.step % 64 != 0 || reinterpret_cast<uintptr_t>(destination.firstRow) % 4 != 0)
        return TurnTiled512<Counterclockwise>(source, destination);
    const int32_t h = source.height, w = source.width & -16;
    const int32_t y0 = FirstStripRow<Counterclockwise>(firstPixel, h);
    const int32_t y1 = y0 + ((h > y0 ? h - y0 : 0) & -32);
    const Turn<Counterclockwise> turn{source, destination};
    for (int32_t y = y0; y < y1; y += 32)
        for (int32_t x = 0; x < w; x += 16) {
            turn.template block16x16<true>(x, y);
            turn.template block16x16<true>(x, y + 16);
        }
    _mm_sfence();
    turn.part(w, y0, source.width, y1, TurnTiled<Counterclockwise>);
    turn.part(0, 0, source.width, y0 < y1 ? y0 : h, TurnTiled512<Counterclockwise>);
    turn.part(0, y1 > y0 ? y1 : h, source.width, h, TurnTiled512<Counterclockwise>);
}

// The streamed form for pictures larger than the caches, the tiled one for others.
template <PixelRoutine Tiled, PixelRoutine Streamed>
void ByPictureSize(const PixelView& source, const PixelView& destination) {
    if (static_cast<int64_t>(source.width) * source.height * 4 >= kTargetAroundCachesBytes)
        Streamed(source, destination);
    else
        Tiled(source, destination);
}

// The destination seen from its last row up: a half turn is a mirror into it.
PixelView UpsideDown(const PixelView& view) {
    return {view.firstRow + (view.height - 1) * view.step, -view.step, view.width, view.height};
}

// The first `width` columns of a view.
PixelView FirstColumns(const PixelView& view, int32_t width) { return {view.firstRow, view.step, width, view.height}; }

inline __m128i Reversed(__m128i v) { return _mm_shuffle_epi32(v, 0x1B); }
QVX_TARGET_AVX512 inline __m512i Reversed(__m512i v) {
    return _mm512_maskz_permutexvar_epi32(0xFFFF,
                                          _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), v);
}

// Unaligned stores through the caches, for pictures that fit them. Both mirrors
// read each source row upwards and write the destination row downwards: read
// downwards, rows larger than a few pages came at half the speed of memory on a
// Zen 5 (its prefetch follows rising addresses), while the stores' order did not matter.
template <typename V>
[[gnu::always_inline]] inline void MirrorCached(const PixelView& source, const PixelView& destination) {
    constexpr int32_t n = kPixelsIn<V>;
    const int32_t w = source.width, whole = w & -n;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = destination.row(y);
        for (int32_t x = 0; x < whole; x += n) Store(out + (w - n - x), Reversed(Load<V>(in + x)));
    }
    HMirrorPixels_ref(source.columnsFrom(whole), FirstColumns(destination, w - whole));
}

// Destination pieces of a vector that start on the vector's size, stored around
// the caches; that needs destination rows a multiple of that size apart, so that
// every row has the same few pixels before its first piece and after its last,
// which go to the plain routine as views of their own. Other destinations go to
// the cached form.
template <typename V>
[[gnu::always_inline]] inline void MirrorStreamed(const PixelView& source, const PixelView& destination) {
    constexpr int32_t n = kPixelsIn<V>;
    const uintptr_t first = reinterpret_cast<uintptr_t>(destination.firstRow);
    if (destination.step % sizeof(V) != 0 || first % 4 != 0) return MirrorCached<V>(source, destination);
    const int32_t w = source.width;
    const int32_t head = std::min(static_cast<int32_t>((0 - first) % sizeof(V) / 4), w), end = head + ((w - head) & -n);
    for (int32_t y = 0; y < source.height; ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = destination.row(y);
        for (int32_t x = end - n; x >= head; x -= n) StoreAround(out + x, Reversed(Load<V>(in + (w - n - x))));
    }
    _mm_sfence();
    HMirrorPixels_ref(source.columnsFrom(w - head), FirstColumns(destination, head));
    HMirrorPixels_ref(FirstColumns(source, w - end), destination.columnsFrom(end));
}

// Row H-1-y copied into row y in vectors that start on the vector's size, stored
// around the caches, under the same conditions as the mirror; the columns before
// the first vector and after the last are copied by the plain routine.
template <typename V>
[[gnu::always_inline]] inline void FlipStreamed(const PixelView& source, const PixelView& destination) {
    constexpr int32_t n = kPixelsIn<V>;
    const uintptr_t first = reinterpret_cast<uintptr_t>(destination.firstRow);
    if (destination.step % sizeof(V) != 0 || first % 4 != 0) return VMirrorPixels_ref(source, destination);
    const int32_t w = source.width, h = source.height;
    const int32_t head = std::min(static_cast<int32_t>((0 - first) % sizeof(V) / 4), w), end = head + ((w - head) & -n);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* in = source.row(h - 1 - y);
        uint32_t* out = destination.row(y);
        for (int32_t x = head; x < end; x += n) StoreAround(out + x, Load<V>(in + x));
    }
    _mm_sfence();
    VMirrorPixels_ref(FirstColumns(source, head), FirstColumns(destination, head));
    VMirrorPixels_ref(source.columnsFrom(end), destination.columnsFrom(end));
}

void MirrorCachedSse2(const PixelView& source, const PixelView& destination) {
    MirrorCached<__m128i>(source, destination);
}
QVX_TARGET_AVX512 void MirrorCachedAvx512(const PixelView& source, const PixelView& destination) {
    MirrorCached<__m512i>(source, destination);
}

}  // namespace

void Rotate90Pixels_sse2(const PixelView& source, const PixelView& destination) {
    ByPictureSize<TurnTiled<true>, TurnStreamed<true>>(source, destination);
}

void Rotate270Pixels_sse2(const PixelView& source, const PixelView& destination) {
    ByPictureSize<TurnTiled<false>, TurnStreamed<false>>(source, destination);
}

void Rotate90Pixels_avx512(const PixelView& source, const PixelView& destination) {
    ByPictureSize<TurnTiled512<true>, TurnStreamed512<true>>(source, destination);
}

void Rotate270Pixels_avx512(const PixelView& source, const PixelView& destination) {
    ByPictureSize<TurnTiled512<false>, TurnStreamed512<false>>(source, destination);
}

void Rotate90PixelsStreamed_sse2(const PixelView& source, const PixelView& destination) {
    TurnStreamed<true>(source, destination);
}

void Rotate270PixelsStreamed_sse2(const PixelView& source, const PixelView& destination) {
    TurnStreamed<false>(source, destination);
}

void Rotate90PixelsStreamed_avx512(const PixelView& source, const PixelView& destination) {
    TurnStreamed512<true>(source, destination);
}

void Rotate270PixelsStreamed_avx512(const PixelView& source, const PixelView& destination) {
    TurnStreamed512<false>(source, destination);
}

void HMirrorPixelsStreamed_sse2(const PixelView& source, const PixelView& destination) {
    MirrorStreamed<__m128i>(source, destination);
}

QVX_TARGET_AVX512 void HMirrorPixelsStreamed_avx512(const PixelView& source, const PixelView& destination) {
    MirrorStreamed<__m512i>(source, destination);
}

void HMirrorPixels_sse2(const PixelView& source, const PixelView& destination) {
    ByPictureSize<MirrorCachedSse2, HMirrorPixelsStreamed_sse2>(source, destination);
}

void HMirrorPixels_avx512(const PixelView& source, const PixelView& destination) {
    ByPictureSize<MirrorCachedAvx512, HMirrorPixelsStreamed_avx512>(source, destination);
}

void VMirrorPixelsStreamed_sse2(const PixelView& source, const PixelView& destination) {
    FlipStreamed<__m128i>(source, destination);
}

QVX_TARGET_AVX512 void VMirrorPixelsStreamed_avx512(const PixelView& source, const PixelView& destination) {
    FlipStreamed<__m512i>(source, destination);
}

void VMirrorPixels_sse2(const PixelView& source, const PixelView& destination) {
    ByPictureSize<VMirrorPixels_ref, VMirrorPixelsStreamed_sse2>(source, destination);
}

void VMirrorPixels_avx512(const PixelView& source, const PixelView& destination) {
    ByPictureSize<VMirrorPixels_ref, VMirrorPixelsStreamed_avx512>(source, destination);
}

void Rotate180Pixels_sse2(const PixelView& source, const PixelView& destination) {
    if (source.height > 0) HMirrorPixels_sse2(source, UpsideDown(destination));
}

void Rotate180Pixels_avx512(const PixelView& source, const PixelView& destination) {
    if (source.height > 0) HMirrorPixels_avx512(source, UpsideDown(destination));
}
