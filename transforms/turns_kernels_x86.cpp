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

// The transposition of 16 rows v[0..15] of 16 pixels, in two halves. First, per
// group of four rows g..g+3, the unpacks transpose the 4 x 4 blocks within each
// 128-bit lane: lane l of v[g + j] then holds column 4 l + j of the four rows.
// Then, per j, the lane shuffles gather columns j, 4 + j, 8 + j and 12 + j from
// the four groups. A block goes one group and one j at a time, so that the 32-bit
// build, with eight vector registers, keeps few more than it needs (all sixteen
// rows at once, it spilled twice as many to the stack). The unpacks and shuffles
// (and the permute below) are the zero-masked forms with every lane chosen, the
// very same operations: the plain ones start from an undefined vector, which GCC
// 12 warns of.
QVX_TARGET_AVX512 inline void TransposeInLanes(__m512i v[4]) {
    const __m512i ab0 = _mm512_maskz_unpacklo_epi32(0xFFFF, v[0], v[1]),
                  ab1 = _mm512_maskz_unpackhi_epi32(0xFFFF, v[0], v[1]);
    const __m512i cd0 = _mm512_maskz_unpacklo_epi32(0xFFFF, v[2], v[3]),
                  cd1 = _mm512_maskz_unpackhi_epi32(0xFFFF, v[2], v[3]);
    v[0] = _mm512_maskz_unpacklo_epi64(0xFF, ab0, cd0);
    v[1] = _mm512_maskz_unpackhi_epi64(0xFF, ab0, cd0);
    v[2] = _mm512_maskz_unpacklo_epi64(0xFF, ab1, cd1);
    v[3] = _mm512_maskz_unpackhi_epi64(0xFF, ab1, cd1);
}

// Columns j, 4 + j, 8 + j, 12 + j (out[0..3]) from the groups' v[j], v[4 + j], v[8 + j], v[12 + j].
QVX_TARGET_AVX512 inline void GatherColumns(const __m512i v[16], int32_t j, __m512i out[4]) {
    const __m512i even0 = _mm512_maskz_shuffle_i32x4(0xFFFF, v[j], v[4 + j], 0x88),
                  odd0 = _mm512_maskz_shuffle_i32x4(0xFFFF, v[j], v[4 + j], 0xDD);
    const __m512i even1 = _mm512_maskz_shuffle_i32x4(0xFFFF, v[8 + j], v[12 + j], 0x88),
                  odd1 = _mm512_maskz_shuffle_i32x4(0xFFFF, v[8 + j], v[12 + j], 0xDD);
    out[0] = _mm512_maskz_shuffle_i32x4(0xFFFF, even0, even1, 0x88);
    out[1] = _mm512_maskz_shuffle_i32x4(0xFFFF, odd0, odd1, 0x88);
    out[2] = _mm512_maskz_shuffle_i32x4(0xFFFF, even0, even1, 0xDD);
    out[3] = _mm512_maskz_shuffle_i32x4(0xFFFF, odd0, odd1, 0xDD);
}

// Rows v[0..15] in; column i of them out as v[i].
QVX_TARGET_AVX512 inline void Transpose16(__m512i v[16]) {
    for (int32_t g = 0; g < 16; g += 4) TransposeInLanes(v + g);
    __m512i t[16];
    for (int32_t j = 0; j < 4; ++j) {
        __m512i columns[4];
        GatherColumns(v, j, columns);
        for (int32_t q = 0; q < 4; ++q) t[4 * q + j] = columns[q];
    }
    for (int32_t i = 0; i < 16; ++i) v[i] = t[i];
}

// Lanes first..last-1 of 16 (none when last <= first).
inline __mmask16 Lanes(int32_t first, int32_t last) {
    return last <= first ? 0 : static_cast<__mmask16>((0xFFFFu >> (16 - (last - first))) << first);
}

// `at` moved by n pixels, either way, perhaps off its row: the address of a masked
// access, which touches only the pixels inside the row.
inline uint32_t* Moved(const uint32_t* at, int32_t n) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(at) + static_cast<uintptr_t>(4 * static_cast<intptr_t>(n)));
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
        for (int32_t g = 0; g < 16; g += 4) {
            for (int32_t k = g; k < g + 4; ++k) v[k] = Load<__m512i>(sourceRow(y, 16, k) + x);
            TransposeInLanes(v + g);
        }
        for (int32_t j = 0; j < 4; ++j) {
            __m512i columns[4];
            GatherColumns(v, j, columns);
            for (int32_t q = 0; q < 4; ++q) {
                if (Around)
                    StoreAround(destinationAt(x, y, 16, 4 * q + j), columns[q]);
                else
                    Store(destinationAt(x, y, 16, 4 * q + j), columns[q]);
            }
        }
    }
    // A block of 16 x 16 at source column x and row y that lies partly outside the
    // picture: the rows and columns inside it loaded with masks (the others zero),
    // and only their pixels stored, with masks too.
    QVX_TARGET_AVX512 void block16x16Masked(int32_t x, int32_t y) const {
        const int32_t c0 = x < 0 ? -x : 0, c1 = source.width - x < 16 ? source.width - x : 16;
        const int32_t r0 = y < 0 ? -y : 0, r1 = source.height - y < 16 ? source.height - y : 16;
        // Vector k holds source row y + k (clockwise) or y + 15 - k, and so does
        // lane k of each destination piece.
        const int32_t k0 = Counterclockwise ? 16 - r1 : r0, k1 = Counterclockwise ? 16 - r0 : r1;
        __m512i v[16];
        for (int32_t k = 0; k < 16; ++k)
            v[k] = k >= k0 && k < k1 ? _mm512_maskz_loadu_epi32(Lanes(c0, c1), Moved(sourceRow(y, 16, k), x))
                                     : Zero<__m512i>();
        Transpose16(v);
        for (int32_t i = c0; i < c1; ++i) {
            uint32_t* row = destination.row(Counterclockwise ? x + i : source.width - 1 - x - i);
            _mm512_mask_storeu_epi32(Moved(row, Counterclockwise ? source.height - 16 - y : y), Lanes(k0, k1), v[i]);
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

// The AVX-512 forms: blocks of 16 x 16 pixels on a grid placed so that, where the
// rows lie whole cache lines apart (as in pictures of widths that are multiples of
// 16), every block's source pieces and destination pieces start on a line: a
// vector across two lines costs both lines a load or a store (on a Zen 5 the grid
// from the first pixel took a fifth longer at 640 x 480, with the source and the
// destination 16 bytes past a line). A block across the picture's edge is moved
// inside it, its pixels there stored twice; only pictures under 16 pixels across
// either way take masked blocks (measured twice the time of whole ones).
//
// Pictures that fit the caches go through tiles of 64 x 64 (32 KB of source and
// destination lines, within the first-level cache); tiles of 32 x 128 did as well,
// taller ones worse. The counterclockwise turn walks its tiles and blocks from the
// last row up, so that it too writes each destination row from its start on (its
// time at 640 x 480 fell by a tenth, to that of the clockwise turn).
//
// Larger pictures go through strips of 32 source rows, each block making sixteen
// whole 64-byte destination lines stored around the caches with one store each,
// the two blocks one above the other two neighbouring lines of each destination
// row (on a Zen 5 10 % faster than strips of 16 rows, whose lines each open a
// memory page of their own; strips of 64 rows were slower again), and the first
// row of blocks alone (pairs from it measured slower). The strips go across bands
// of kBandColumns source columns, a band at a time, so that a strip writes into
// 2048 destination rows rather than all of them: at 4096 x 3072 a tenth faster on a
// Zen 5 than strips across the whole width (bands of 1024 to 2048 did about
// as well, 512 and less worse). On a Zen 5 the forms take half the time of the
// SSE2 forms; columns of blocks walked down the whole picture measured slower.
constexpr int32_t kBandColumns = 2048;

// The grid's first column and row, in -15..0: source pieces start on a line where
// the source rows are whole lines apart, destination pieces where the destination
// rows are (as FirstStripRow places the strips).
inline int32_t FirstBlockColumn(const PixelView& source) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(source.firstRow);
    if (source.step % 64 != 0 || first % 4 != 0) return 0;
    return -static_cast<int32_t>(first / 4 % 16);
}

template <bool Counterclockwise>
int32_t FirstBlockRow(const PixelView& source, const PixelView& destination) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(destination.firstRow);
    if (destination.step % 64 != 0 || first % 4 != 0) return 0;
    const int32_t y = FirstStripRow<Counterclockwise>(first / 4, source.height);
    return y == 0 ? 0 : y - 16;
}

// Around: the strips, stored around the caches; otherwise the tiles. A destination
// whose rows are not whole lines apart goes through the tiles.

template <bool Counterclockwise, bool Around>
QVX_TARGET_AVX512 void TurnBlocks512(const PixelView& source, const PixelView& destination) {
    if (Around && (destination.step % 64 != 0 || reinterpret_cast<uintptr_t>(destination.firstRow) % 4 != 0))
        return TurnBlocks512<Counterclockwise, false>(source, destination);
    const Turn<Counterclockwise> turn{source, destination};
    const int32_t w = source.width, h = source.height;
    const int32_t x0 = FirstBlockColumn(source), y0 = FirstBlockRow<Counterclockwise>(source, destination);
    // A block across the edge, moved inside, goes through the caches.
    const auto block = [&turn, w, h](int32_t x, int32_t y) QVX_INLINE_LAMBDA {
        if (x >= 0 && y >= 0 && x + 16 <= w && y + 16 <= h)
            turn.template block16x16<Around>(x, y);
        else if (w >= 16 && h >= 16)
            turn.template block16x16<false>(x < 0 ? 0 : x + 16 > w ? w - 16 : x, y < 0 ? 0 : y + 16 > h ? h - 16 : y);
        else
            turn.block16x16Masked(x, y);
    };
    if (Around) {
        for (int32_t band = x0; band < w; band += kBandColumns) {
            const int32_t end = w - band < kBandColumns ? w : band + kBandColumns;
            for (int32_t y = y0 - 16; y < h; y += 32)
                for (int32_t x = band; x < end; x += 16) {
                    if (y + 16 > 0) block(x, y);
                    if (y + 16 < h) block(x, y + 16);
                }
        }
        _mm_sfence();
        return;
    }
    // Rows of blocks j of the grid, in tiles of four of them by four block columns.
    const int32_t rows = (h - y0 + 15) / 16;
    const auto rowOfBlocks = [y0, rows](int32_t j) { return y0 + 16 * (Counterclockwise ? rows - 1 - j : j); };
    for (int32_t tj = 0; tj < rows; tj += 4)
        for (int32_t tx = x0; tx < w; tx += 64) {
            const int32_t j1 = tj + 4 < rows ? tj + 4 : rows, x1 = tx + 64 < w ? tx + 64 : w;
            for (int32_t x = tx; x < x1; x += 16)
                for (int32_t j = tj; j < j1; ++j) block(x, rowOfBlocks(j));
        }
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
    const int32_t head = PixelsBeforeBoundary(destination.firstRow, sizeof(V), w), end = head + ((w - head) & -n);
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
// the first vector and after the last are copied by the plain routine. Each row
// goes from its last vector back, so that the source is read as one stream down
// memory, as the processor's prefetch follows it, not a new stream every row.
template <typename V>
[[gnu::always_inline]] inline void FlipStreamed(const PixelView& source, const PixelView& destination) {
    constexpr int32_t n = kPixelsIn<V>;
    const uintptr_t first = reinterpret_cast<uintptr_t>(destination.firstRow);
    if (destination.step % sizeof(V) != 0 || first % 4 != 0) return VMirrorPixels_ref(source, destination);
    const int32_t w = source.width, h = source.height;
    const int32_t head = PixelsBeforeBoundary(destination.firstRow, sizeof(V), w), end = head + ((w - head) & -n);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* in = source.row(h - 1 - y);
        uint32_t* out = destination.row(y);
        for (int32_t x = end - n; x >= head; x -= n) StoreAround(out + x, Load<V>(in + x));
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
    ByPictureSize<TurnBlocks512<true, false>, TurnBlocks512<true, true>>(source, destination);
}

void Rotate270Pixels_avx512(const PixelView& source, const PixelView& destination) {
    ByPictureSize<TurnBlocks512<false, false>, TurnBlocks512<false, true>>(source, destination);
}

void Rotate90PixelsStreamed_sse2(const PixelView& source, const PixelView& destination) {
    TurnStreamed<true>(source, destination);
}

void Rotate270PixelsStreamed_sse2(const PixelView& source, const PixelView& destination) {
    TurnStreamed<false>(source, destination);
}

void Rotate90PixelsStreamed_avx512(const PixelView& source, const PixelView& destination) {
    TurnBlocks512<true, true>(source, destination);
}

void Rotate270PixelsStreamed_avx512(const PixelView& source, const PixelView& destination) {
    TurnBlocks512<false, true>(source, destination);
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
