// The canvas a QuickDraw picture is drawn on, and the shapes, regions and transfer
// modes of its drawing opcodes. Free of host and system types: the picture decoder
// reads opcodes and calls these; tests call them directly.
//
// Coordinates are QuickDraw's: a point (h, v) names the grid line crossing, and
// the pixel (h, v) is the one below and to the right of it, so a rectangle covers
// the pixels h in [left, right) and v in [top, bottom).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quickdraw {

struct Point {
    int32_t v = 0;
    int32_t h = 0;
};

// Stored in QuickDraw's own order: top, left, bottom, right.
struct Rect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    bool empty() const { return bottom <= top || right <= left; }
};

// 8 × 8 bits, row 0 first; bit 7 of a row is its leftmost pixel. Patterns are
// aligned to the frame's top-left corner.
struct Pattern {
    uint8_t rows[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

// The picture's pixels as 0x00RRGGBB words, top row first: the pixel (h, v) of the
// picture's frame is pixels[(v - frame.top) * rowWords + (h - frame.left)].
struct Canvas {
    uint32_t* pixels = nullptr;
    size_t rowWords = 0;
    Rect frame;
};

// A set of pixels kept as sorted, non-overlapping spans [left, right) per row.
// Made from QuickDraw's region data (size, bounds, then the inversion points of
// each changing row), from a rectangle, or from a shape's outline.
class Region {
public:
    struct Span {
        int32_t v;
        int32_t left;
        int32_t right;
    };

    static Region FromRect(const Rect& r);
    // data and size are the whole region record as stored in the picture (its
    // 16-bit size field first). False, with the region left empty, when the data
    // is malformed or runs past size.
    static bool FromData(const uint8_t* data, size_t size, Region& out);

    Rect bounds() const { return bounds_; }
    const std::vector<Span>& spans() const { return spans_; }
    Region intersect(const Region& other) const;

private:
    Rect bounds_;
    std::vector<Span> spans_;  // ordered by v, then left
};

// QuickDraw's transfer modes, by their numbers in the picture data.
enum Mode : int32_t {
    srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3,
    notSrcCopy = 4, notSrcOr = 5, notSrcXor = 6, notSrcBic = 7,
    patCopy = 8, patOr = 9, patXor = 10, patBic = 11,
    notPatCopy = 12, notPatOr = 13, notPatXor = 14, notPatBic = 15,
};

// What the drawing opcodes change and the shapes are drawn with. Colours are
// 0x00RRGGBB (the high byte of each of QuickDraw's 16-bit components).
struct DrawState {
    Point penLocation;
    Point penSize{1, 1};  // v = height, h = width
    Pattern penPattern;
    Pattern fillPattern;
    Pattern backgroundPattern{{0, 0, 0, 0, 0, 0, 0, 0}};
    int32_t penMode = patCopy;
    uint32_t foreground = 0x000000;
    uint32_t background = 0xFFFFFF;
    uint32_t opColor = 0x000000;
    Point ovalSize;  // corner oval of rounded rectangles
    Region clip;     // empty-bounded means no clip beyond the frame
    bool hasClip = false;
};

// Sets, inverts or paints the pixels of region through pattern in mode, with the
// state's colours, clipped to the frame and the state's clip.
void DrawRegion(Canvas& canvas, const DrawState& state, const Region& region, const Pattern& pattern, int32_t mode);

// The shapes' regions: what paint, erase, invert and fill cover, and what frame
// covers with the state's pen (inside the outline).
Region RectRegion(const Rect& r);
Region RoundRectRegion(const Rect& r, Point ovalSize);
Region OvalRegion(const Rect& r);
Region ArcRegion(const Rect& r, int32_t startAngle, int32_t arcAngle);
Region PolygonRegion(const std::vector<Point>& points);
Region FrameRegion(const Region& shape, Point penSize);  // the pen's width inside the shape
Region LineRegion(Point from, Point to, Point penSize);

}  // namespace quickdraw
