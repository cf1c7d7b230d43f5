// The canvas a QuickDraw picture is drawn on, and the shapes, regions and transfer
// modes of its drawing opcodes. Free of host and system types: the picture decoder
// reads opcodes and calls these; tests call them directly.
//
// Coordinates are QuickDraw's: a point (h, v) names the grid line crossing, and
// the pixel (h, v) is the one below and to the right of it, so a rectangle covers
// the pixels h in [left, right) and v in [top, bottom). Shapes take QuickDraw's
// 16-bit plane: their coordinates are clamped to [-32768, 32767] and pen sizes to
// [0, 32767] before any arithmetic.
//
// Every shape is made only within a given rectangle (the canvas frame, as a rule),
// so its cost follows the pixels it can touch there, not the size it claims.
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
    bool operator==(const Rect& o) const {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
};

// QuickDraw's wide-open rectangle: the whole 16-bit plane.
constexpr Rect kWideOpen{-32768, -32768, 32767, 32767};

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

// A set of pixels as y-x banded rectangles: bands of equal top and bottom, ordered
// top to bottom, each band's rectangles ordered left to right, apart (not even
// touching), and no two touching bands alike. The form is unique, so two regions
// are the same set exactly when their rectangles are equal.
class Region {
public:
    // The rectangle's pixels (none for an empty rectangle).
    static Region FromRect(const Rect& r);
    // QuickDraw's region record: the 16-bit size (this record's length in bytes),
    // the bounds, then for a region that is not a rectangle the rows where it
    // changes, each a v and the h of its inversion points, ended by 0x7FFF, and
    // 0x7FFF after the last row. data and size are the bytes available; the record
    // is read as far as its size field says. Only what lies within `within` is
    // kept. False, with the region left empty, for a record that runs past size,
    // rows or points out of order or outside the bounds, an odd count of points, a
    // region left open after its last row, or bytes after its end.
    static bool FromData(const uint8_t* data, size_t size, const Rect& within, Region& out);
    // The record FromData reads (a bare rectangle as the 10-byte form); empty when
    // a coordinate does not fit 16 bits, an inversion point would be 32767 (the end
    // mark), or the record would pass 65535 bytes.
    std::vector<uint8_t> toData() const;

    Rect bounds() const { return bounds_; }
    bool empty() const { return rects_.empty(); }
    const std::vector<Rect>& rects() const { return rects_; }
    bool operator==(const Region& other) const;
    bool operator!=(const Region& other) const { return !(*this == other); }

    Region intersect(const Region& other) const;
    Region unite(const Region& other) const;
    Region subtract(const Region& other) const;
    Region offset(int32_t dh, int32_t dv) const;
    // QuickDraw's InsetRgn for dh, dv >= 0: the pixels whose whole neighbourhood
    // [h - dh, h + dh] × [v - dv, v + dv] lies in the region.
    Region inset(int32_t dh, int32_t dv) const;

private:
    friend class RegionBuilder;
    Rect bounds_;
    std::vector<Rect> rects_;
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
    Point ovalSize;  // corner oval of rounded rectangles
    Region clip = Region::FromRect(kWideOpen);
};

// Paints the region's pixels within the frame and the state's clip through the
// pattern, one bit per pixel (1 the "source" or pattern pixel, 0 not), in mode:
//   Copy  1 -> foreground, 0 -> background
//   Or    1 -> foreground, 0 -> unchanged
//   Xor   1 -> the pixel's colour inverted (each channel 255 - c), 0 -> unchanged
//   Bic   1 -> background, 0 -> unchanged
// notSrc*/notPat* take the pattern's bits inverted; src* act as pat* (the pattern
// is the source of a shape). A mode outside 0..15 draws as Copy. The cost is one
// step per pixel drawn, plus the region's and clip's rectangles.
void DrawRegion(Canvas& canvas, const DrawState& state, const Region& region, const Pattern& pattern, int32_t mode);

// The five verbs of the shape opcodes, numbered as in the picture data (the low
// three bits of the opcode).
enum class Verb : int32_t { frame = 0, paint = 1, erase = 2, invert = 3, fill = 4 };
// The verb's pattern and mode: frame and paint the pen's pattern and mode, erase
// the background pattern in patCopy, invert every pixel (patXor with all bits
// set), fill the fill pattern in patCopy. region is the verb's shape (a frame's
// outline for frame).
void DrawShape(Canvas& canvas, const DrawState& state, const Region& region, Verb verb);

// What paint, erase, invert and fill cover, within `within`:
// - a rectangle its pixels;
// - an oval the pixels whose centres lie in the ellipse inscribed in the
//   rectangle (boundary included);
// - a rounded rectangle: the rectangle with its corners cut by the quarters of
//   an oval of ovalSize (clamped to the rectangle's size; 0 gives square corners);
// - an arc: the oval's pixels whose centres lie in the wedge from startAngle
//   through arcAngle degrees, 0 at 12 o'clock, clockwise (negative arcAngle goes
//   the other way, 360 or more is the whole oval), angles taken on the rectangle
//   so that 45 points at its top-right corner; a wedge takes the pixels on its
//   starting edge, not those on its ending edge, and the centre pixel always;
// - a polygon (closed from its last point to its first) the pixels whose centres
//   it encloses by the even-odd rule, a centre on an edge counting for the edge
//   on its left, not for one on its right.
Region RectRegion(const Rect& r, const Rect& within);
Region OvalRegion(const Rect& r, const Rect& within);
Region RoundRectRegion(const Rect& r, Point ovalSize, const Rect& within);
Region ArcRegion(const Rect& r, int32_t startAngle, int32_t arcAngle, const Rect& within);
Region PolygonRegion(const std::vector<Point>& points, const Rect& within);

// A line drawn with a penSize pen, which hangs below and to the right of its
// location: the pen is put down at each point of the line's longer axis, the
// other coordinate rounded to nearest (halves upward), both ends included.
Region LineRegion(Point from, Point to, Point penSize, const Rect& within);

// What frame covers: the outline inside the shape, the pen's width across and its
// height down. A rectangle less the rectangle inset by the pen; an oval less the
// oval of the inset rectangle; a rounded rectangle less the inset one whose corner
// oval is smaller by twice the pen; an arc's part of the oval's frame (no radii);
// a polygon its lines from point to point (not closed); a region less its inset.
Region FrameRectRegion(const Rect& r, Point penSize, const Rect& within);
Region FrameOvalRegion(const Rect& r, Point penSize, const Rect& within);
Region FrameRoundRectRegion(const Rect& r, Point ovalSize, Point penSize, const Rect& within);
Region FrameArcRegion(const Rect& r, int32_t startAngle, int32_t arcAngle, Point penSize, const Rect& within);
Region FramePolygonRegion(const std::vector<Point>& points, Point penSize, const Rect& within);
Region FrameRegion(const Region& shape, Point penSize);

}  // namespace quickdraw
