// The turns and the mirror with SSE2 vectors.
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
// pictures larger than the caches it too stores around them. The half turn is the
// mirror into the destination walked from its last row. Both are bound by memory: AVX2 forms (8 x 8 blocks, and
// 32-byte vectors mostly split across cache lines) measured slower, so there are none.
#include <immintrin.h>

#include <algorithm>

#include "pixels/cpu_level.h"
#include "pixels/vector_rows.h"
#include "transforms/right_angle.h"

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
                       Load<__m128i>(sourceRow(y, 16, 4 * q + 2) + x),
                       Load<__m128i>(sourceRow(y, 16, 4 * q + 3) + x), v);
            for (int32_t i = 0; i < 4; ++i)
                StoreAround(destinationAt(x, y, 16, i) + 4 * q, v[i]);
        }
    }
    // The part of the turn for source columns x0..x1-1 and rows y0..y1-1, by the
    // routine given: as a turn of that part into the matching destination part.
    void part(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelRoutine routine) const {
        if (x0 >= x1 || y0 >= y1) return;
        const PixelView piece{source.firstRow + y0 * source.step + 4 * static_cast<intptr_t>(x0), source.step,
                              x1 - x0, y1 - y0};
        uint8_t* first = Counterclockwise ? reinterpret_cast<uint8_t*>(destination.row(x0) + (source.height - y1))
                                          : reinterpret_cast<uint8_t*>(destination.row(source.width - x1) + y0);
        routine(piece, {first, destination.step, y1 - y0, x1 - x0});
    }
    void plain(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        part(x0, y0, x1, y1, Counterclockwise ? Rotate90Pixels_ref : Rotate270Pixels_ref);
    }
};

template <int32_t Block, typename Blocks>
void Tiled(const PixelView& source, Blocks blocks) {
    const int32_t w = source.width & -Block, h = source.height & -Block;
    for (int32_t y0 = 0; y0 < h; y0 += kTileRows)
        for (int32_t x0 = 0; x0 < w; x0 += kTileColumns) {
            const int32_t y1 = y0 + kTileRows < h ? y0 + kTileRows : h,
                          x1 = x0 + kTileColumns < w ? x0 + kTileColumns : w;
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
    const int32_t y0 = static_cast<int32_t>(Counterclockwise ? (firstPixel + static_cast<uintptr_t>(h)) & 15
                                                             : (0 - firstPixel) & 15);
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

template <bool Counterclockwise>
void TurnSse2(const PixelView& source, const PixelView& destination) {
    if (static_cast<int64_t>(source.width) * source.height * 4 >= kTargetAroundCachesBytes)
        TurnStreamed<Counterclockwise>(source, destination);
    else
        TurnTiled<Counterclockwise>(source, destination);
}

// The destination seen from its last row up: a half turn is a mirror into it.
PixelView UpsideDown(const PixelView& view) {
    return {view.firstRow + (view.height - 1) * view.step, -view.step, view.width, view.height};
}

// The first `width` columns of a view.
PixelView FirstColumns(const PixelView& view, int32_t width) { return {view.firstRow, view.step, width, view.height}; }

// Unaligned stores through the caches, for pictures that fit them.
void MirrorCached(const PixelView& source, const PixelView& destination) {
    const int32_t w = source.width, whole = w & -4;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = destination.row(y);
        for (int32_t x = 0; x < whole; x += 4)
            Store(out + (w - 4 - x), _mm_shuffle_epi32(Load<__m128i>(in + x), 0x1B));
    }
    HMirrorPixels_ref(source.columnsFrom(whole), FirstColumns(destination, w - whole));
}

}  // namespace

void Rotate90Pixels_sse2(const PixelView& source, const PixelView& destination) { TurnSse2<true>(source, destination); }

void Rotate270Pixels_sse2(const PixelView& source, const PixelView& destination) {
    TurnSse2<false>(source, destination);
}

void Rotate90PixelsStreamed_sse2(const PixelView& source, const PixelView& destination) {
    TurnStreamed<true>(source, destination);
}

void Rotate270PixelsStreamed_sse2(const PixelView& source, const PixelView& destination) {
    TurnStreamed<false>(source, destination);
}

void HMirrorPixels_sse2(const PixelView& source, const PixelView& destination) {
    if (static_cast<int64_t>(source.width) * source.height * 4 >= kTargetAroundCachesBytes)
        HMirrorPixelsStreamed_sse2(source, destination);
    else
        MirrorCached(source, destination);
}

// Destination pieces of four pixels that start on 16 bytes, stored around the
// caches; that needs destination rows a multiple of 16 bytes apart, so that every
// row has the same few pixels before its first piece and after its last, which
// go to the plain routine as views of their own.
void HMirrorPixelsStreamed_sse2(const PixelView& source, const PixelView& destination) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(destination.firstRow);
    if (destination.step % 16 != 0 || first % 4 != 0) return MirrorCached(source, destination);
    const int32_t w = source.width;
    const int32_t head = std::min(static_cast<int32_t>((0 - first) % 16 / 4), w), end = head + ((w - head) & -4);
    for (int32_t y = 0; y < source.height; ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = destination.row(y);
        for (int32_t x = head; x < end; x += 4)
            StoreAround(out + x, _mm_shuffle_epi32(Load<__m128i>(in + (w - 4 - x)), 0x1B));
    }
    _mm_sfence();
    HMirrorPixels_ref(source.columnsFrom(w - head), FirstColumns(destination, head));
    HMirrorPixels_ref(FirstColumns(source, w - end), destination.columnsFrom(end));
}

void Rotate180Pixels_sse2(const PixelView& source, const PixelView& destination) {
    if (source.height > 0) HMirrorPixels_sse2(source, UpsideDown(destination));
}
