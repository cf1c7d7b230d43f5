#include "transforms/right_angle.h"

#include <cstring>

// The quarter turns read rows and write columns. Done whole, every write of a large
// picture lands on another cache line; done in square tiles, the lines a tile
// writes stay in cache while the tile's rows are read. Each pixel still moves to
// the same place as in the plain routines.
namespace {
constexpr int32_t kTile = 32;

// Rotate90 writes destination row x from the tile's column x, bottom to top;
// Rotate270 writes destination row W-1-x from it, top to bottom.
template <bool counterclockwise>
void TiledTurn(const PixelView& source, const PixelView& destination) {
    const int32_t w = source.width, h = source.height;
    for (int32_t y0 = 0; y0 < h; y0 += kTile) {
        const int32_t y1 = y0 + kTile < h ? y0 + kTile : h;
        for (int32_t x0 = 0; x0 < w; x0 += kTile) {
            const int32_t x1 = x0 + kTile < w ? x0 + kTile : w;
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t* out = destination.row(counterclockwise ? x : w - 1 - x);
                const uint8_t* in = source.firstRow + 4 * static_cast<intptr_t>(x) + y0 * source.step;
                for (int32_t y = y0; y < y1; ++y, in += source.step) {
                    uint32_t p;
                    std::memcpy(&p, in, 4);
                    out[counterclockwise ? h - 1 - y : y] = p;
                }
            }
        }
    }
}
}  // namespace

void Rotate90Pixels(const PixelView& source, const PixelView& destination) {
    TiledTurn<true>(source, destination);
}

void Rotate270Pixels(const PixelView& source, const PixelView& destination) {
    TiledTurn<false>(source, destination);
}

void Rotate90Pixels_ref(const PixelView& source, const PixelView& destination) {
    const int32_t h = source.height;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* in = source.row(y);
        // In a 3 x 2 source, pixel (2, 0) goes to row 2, position 2 - 1 - 0 = 1.
        for (int32_t x = 0; x < source.width; ++x) destination.row(x)[h - 1 - y] = in[x];
    }
}

void Rotate180Pixels(const PixelView& source, const PixelView& destination) {
    const int32_t w = source.width, h = source.height;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = destination.row(h - 1 - y);
        for (int32_t x = 0; x < w; ++x) out[w - 1 - x] = in[x];
    }
}

void Rotate270Pixels_ref(const PixelView& source, const PixelView& destination) {
    const int32_t w = source.width;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint32_t* in = source.row(y);
        for (int32_t x = 0; x < w; ++x) destination.row(w - 1 - x)[y] = in[x];
    }
}

void HMirrorPixels(const PixelView& source, const PixelView& destination) {
    const int32_t w = source.width;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = destination.row(y);
        for (int32_t x = 0; x < w; ++x) out[w - 1 - x] = in[x];
    }
}

void VMirrorPixels(const PixelView& source, const PixelView& destination) {
    const int32_t h = source.height;
    for (int32_t i = 0; i < h; ++i)
        std::memcpy(destination.row(i), source.row(h - 1 - i), static_cast<std::size_t>(source.width) * 4);
}
