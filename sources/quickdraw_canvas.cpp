/*
 * Builds regions from QuickDraw shapes and paints them into a canvas of 32-bit pixels. A region is
 * a list of rectangles in bands from the top down, sorted and apart within a band, and
 * RegionBuilder joins equal touching bands so that one set of pixels has one form. Ovals, arcs and
 * polygons are scanned row by row, lines become unions of pen rectangles, and most frames subtract
 * an inset shape from the full one. DrawShape picks pattern and mode for a verb; DrawRegion clips
 * to the frame and the state's clip and writes the pixels.
 */
#include "sources/quickdraw_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quickdraw {

namespace {

// A half-open run of pixels [left, right) in one row or band; right <= left means empty.
struct Interval {
    int32_t left;
    int32_t right;
};
using Intervals = std::vector<Interval>;

// Stands for "no more edges". Being 64-bit, it lies beyond every 32-bit coordinate and cannot be
// mistaken for a real edge.
constexpr int64_t kFar = std::numeric_limits<int64_t>::max();

// Takes 64-bit input so that a sum of two 32-bit values is held at the limit and does not wrap
// first.
int32_t Clamp(int64_t x, int64_t low, int64_t high) { return static_cast<int32_t>(std::min(std::max(x, low), high)); }
// Shapes are brought into the signed 16-bit plane, 40000 becoming 32767; the exact integer
// arithmetic further down relies on this bound.
int32_t Coordinate(int32_t x) { return Clamp(x, -32768, 32767); }
// A negative pen size becomes 0, which the line and frame functions treat as drawing nothing.
int32_t PenExtent(int32_t x) { return Clamp(x, 0, 32767); }
Point Coordinates(Point p) { return Point{Coordinate(p.v), Coordinate(p.h)}; }
Rect Coordinates(const Rect& r) {
    return Rect{Coordinate(r.top), Coordinate(r.left), Coordinate(r.bottom), Coordinate(r.right)};
}

// Rectangles that do not meet give one with its sides crossed, which the callers drop through
// empty().
Rect Intersection(const Rect& a, const Rect& b) {
    return Rect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
}

// A large inset can cross the sides: a width of 10 inset by 6 has right 2 less than left, and the
// shape functions then find no pixels.
Rect Inset(const Rect& r, int32_t dh, int32_t dv) {
    return Rect{r.top + dv, r.left + dh, r.bottom - dv, r.right - dh};
}

// C++ division truncates towards zero, so negative values need their own form: FloorDiv(-7, 2) is
// -4 and CeilDiv(-7, 2) is -3.
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Clips sorted intervals to [left, right), dropping the empty ones and joining
// those that touch or overlap.
void Tidy(Intervals& xs, int32_t left, int32_t right) {
    size_t kept = 0;
    // Compacts in place: kept never passes the element being read, and x is a copy, so no unread
    // interval is overwritten.
    for (Interval x : xs) {
        x.left = std::max(x.left, left);
        x.right = std::min(x.right, right);
        if (x.right <= x.left) continue;
        if (kept > 0 && x.left <= xs[kept - 1].right) {
            // The maximum matters when an interval lies inside the one before: after [0, 10), [2,
            // 4) must not shorten it.
            xs[kept - 1].right = std::max(xs[kept - 1].right, x.right);
        } else {
            xs[kept++] = x;
        }
    }
    xs.resize(kept);
}

// Index just past the band that begins at start. Comparing tops is enough, because rectangles of a
// band share both top and bottom.
size_t BandEnd(const std::vector<Rect>& rects, size_t start) {
    size_t end = start;
    while (end < rects.size() && rects[end].top == rects[start].top) ++end;
    return end;
}

// With start equal to end the result is empty, which is how Combine represents a region that has
// no band at the current row.
void BandIntervals(const std::vector<Rect>& rects, size_t start, size_t end, Intervals& xs) {
    xs.clear();
    for (size_t i = start; i < end; ++i) xs.push_back(Interval{rects[i].left, rects[i].right});
}

// The intervals of the set { x : keep(x in a, x in b) }, both inputs sorted and apart.
template <class Keep>
void CombineIntervals(const Intervals& a, const Intervals& b, Keep keep, Intervals& out) {
    out.clear();
    // Numbers the ends of the intervals in order: even i is a left end, odd i a right end, and
    // past the last one kFar lets the other list run out.
    auto edge = [](const Intervals& xs, size_t i) -> int64_t {
        if (i >= 2 * xs.size()) return kFar;
        return i % 2 ? xs[i / 2].right : xs[i / 2].left;
    };
    size_t i = 0, j = 0;
    bool inA = false, inB = false;
    int64_t start = 0;
    // For [0, 10) minus [3, 5) the edges come as 0, 3, 5, 10: keep turns on at 0, off at 3, on at
    // 5 and off at 10, giving [0, 3) and [5, 10).
    while (i < 2 * a.size() || j < 2 * b.size()) {
        int64_t ea = edge(a, i), eb = edge(b, j);
        int64_t x = std::min(ea, eb);
        bool before = keep(inA, inB);
        // Edges of both inputs at the same x are crossed in one step, so the union of [0, 5) and
        // [5, 9) comes out as a single [0, 9).
        if (ea == x) inA = !inA, ++i;
        if (eb == x) inB = !inB, ++j;
        bool after = keep(inA, inB);
        if (after && !before) start = x;
        // Output is closed only when keep turns false, so keep(false, false) has to be false or
        // the last interval would be lost.
        if (before && !after) out.push_back(Interval{static_cast<int32_t>(start), static_cast<int32_t>(x)});
    }
}

// The sorted symmetric difference of two sorted sets of inversion points.
void Invert(const std::vector<int32_t>& a, const std::vector<int32_t>& b, std::vector<int32_t>& out) {
    out.clear();
    size_t i = 0, j = 0;
    // A point found in both lists cancels: {0, 10} with {0, 4} gives {4, 10}. The operation undoes
    // itself, so FromData uses it to apply a row's changes and toData to find them.
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i] < b[j])) {
            out.push_back(a[i++]);
        } else if (i == a.size() || b[j] < a[i]) {
            out.push_back(b[j++]);
        } else {
            ++i, ++j;
        }
    }
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// Two's complement, big-endian: the bytes FF FE read as -2.
int32_t SignedWord(const uint8_t* p) { return static_cast<int16_t>(Word(p)); }
void PutWord(std::vector<uint8_t>& out, int32_t w) {
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
}

// Ends a row's list of points and, in place of a row number, the whole region.
constexpr int32_t kEndMark = 0x7FFF;

}  // namespace

// Collects a region's bands top to bottom, joining a band to the one above when
// they touch and hold the same intervals, which keeps the form unique.
class RegionBuilder {
public:
    // Bands come in order and do not overlap; xs sorted, apart and not empty.
    void add(int32_t top, int32_t bottom, const Intervals& xs) {
        if (top >= bottom || xs.empty()) return;
        // Both conditions are needed: with a gap between the bands, or with other intervals,
        // extending the old band would change the set of pixels. A rectangle fed in as 100 single
        // rows ends up as one rectangle.
        if (!rects_.empty() && rects_.back().bottom == top && sameAsLast(xs)) {
            // Every rectangle of the band is extended, keeping the shared bottom that BandEnd's
            // callers count on.
            for (size_t i = bandStart_; i < rects_.size(); ++i) rects_[i].bottom = bottom;
            return;
        }
        bandStart_ = rects_.size();
        for (const Interval& x : xs) rects_.push_back(Rect{top, x.left, bottom, x.right});
    }

    // Bands are ordered, so the first and last rectangles give top and bottom, but left and right
    // can come from any band and need the loop. The builder is empty again afterwards.
    Region finish() {
        Region region;
        if (!rects_.empty()) {
            Rect& b = region.bounds_;
            b = Rect{rects_.front().top, rects_.front().left, rects_.back().bottom, rects_.front().right};
            for (const Rect& r : rects_) {
                b.left = std::min(b.left, r.left);
                b.right = std::max(b.right, r.right);
            }
        }
        region.rects_ = std::move(rects_);
        // A moved-from vector has no specified contents, so it is cleared explicitly.
        rects_.clear();
        bandStart_ = 0;
        return region;
    }

private:
    bool sameAsLast(const Intervals& xs) const {
        if (rects_.size() - bandStart_ != xs.size()) return false;
        for (size_t i = 0; i < xs.size(); ++i)
            if (rects_[bandStart_ + i].left != xs[i].left || rects_[bandStart_ + i].right != xs[i].right) return false;
        return true;
    }

    std::vector<Rect> rects_;
    // Index in rects_ of the first rectangle of the latest band, the only one that add may still
    // extend.
    size_t bandStart_ = 0;
};

namespace {

// Walks both regions' bands together and keeps, band by band, the pixels for
// which keep(in a, in b) holds.
template <class Keep>
Region Combine(const Region& a, const Region& b, Keep keep) {
    const std::vector<Rect>& ra = a.rects();
    const std::vector<Rect>& rb = b.rects();
    RegionBuilder out;
    Intervals xa, xb, xs;
    size_t ia = 0, ib = 0;
    // Starts at the higher of the two first bands; two empty regions give kFar, but then the loop
    // does not run.
    int64_t y = std::min(ra.empty() ? kFar : ra[0].top, rb.empty() ? kFar : rb[0].top);
    while (ia < ra.size() || ib < rb.size()) {
        // Bands that have ended are already passed over, so a top at or above y means that y is
        // inside this band.
        bool inA = ia < ra.size() && ra[ia].top <= y;
        bool inB = ib < rb.size() && rb[ib].top <= y;
        int64_t nextA = ia < ra.size() ? (inA ? ra[ia].bottom : ra[ia].top) : kFar;
        int64_t nextB = ib < rb.size() ? (inB ? rb[ib].bottom : rb[ib].top) : kFar;
        // The slice [y, next) ends where either region starts or ends a band, so both interval
        // lists are constant in it. Bands of rows 0 to 10 and 5 to 15 give slices 0 to 5, 5 to 10
        // and 10 to 15.
        int64_t next = std::min(nextA, nextB);
        size_t endA = inA ? BandEnd(ra, ia) : ia;
        size_t endB = inB ? BandEnd(rb, ib) : ib;
        BandIntervals(ra, ia, endA, xa);
        BandIntervals(rb, ib, endB, xb);
        CombineIntervals(xa, xb, keep, xs);
        out.add(static_cast<int32_t>(y), static_cast<int32_t>(next), xs);
        // Moves on only when the slice reaches the band's bottom; a band cut by the other region's
        // edge is used again for the next slice.
        if (inA && ra[ia].bottom == next) ia = endA;
        if (inB && rb[ib].bottom == next) ib = endB;
        y = next;
    }
    return out.finish();
}

// A shape made row by row within `within`: row(y, xs) gives the row's intervals,
// sorted; they are clipped and joined here.
template <class Row>
Region ByRows(int32_t top, int32_t bottom, const Rect& within, Row row) {
    RegionBuilder out;
    Intervals xs;
    // Only rows inside `within` are visited, in rising order, so a huge shape costs no more than
    // the visible part and row callbacks may keep a running state.
    for (int32_t y = std::max(top, within.top), end = std::min(bottom, within.bottom); y < end; ++y) {
        xs.clear();
        row(y, xs);
        Tidy(xs, within.left, within.right);
        out.add(y, y + 1, xs);
    }
    return out.finish();
}

// The union of any rectangles, swept band by band.
Region UnionOfRects(std::vector<Rect> rects) {
    // Drops empty and crossed rectangles, so that each remaining one has its bottom below its top
    // and spans at least one gap between edges.
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const Rect& r) { return r.empty(); }), rects.end());
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return a.top < b.top; });
    std::vector<int32_t> edges;
    for (const Rect& r : rects) edges.push_back(r.top), edges.push_back(r.bottom);
    std::sort(edges.begin(), edges.end());
    // Between neighbouring distinct edges the set of active rectangles is constant, so one band
    // per gap is enough: rows 0 to 4 and 2 to 6 need the bands 0 to 2, 2 to 4 and 4 to 6.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    RegionBuilder out;
    std::vector<Rect> active;
    Intervals xs;
    size_t next = 0;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        int32_t y = edges[k];
        while (next < rects.size() && rects[next].top <= y) active.push_back(rects[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Rect& r) { return r.bottom <= y; }),
                     active.end());
        xs.clear();
        for (const Rect& r : active) xs.push_back(Interval{r.left, r.right});
        // Tidy joins only with the interval before, so the list must be sorted by left end; the
        // full int32 range passed below clips nothing.
        std::sort(xs.begin(), xs.end(), [](Interval a, Interval b) { return a.left < b.left; });
        Tidy(xs, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        out.add(y, edges[k + 1], xs);
    }
    return out.finish();
}

// The pixels [first, last] of row y of the oval inscribed in r: those whose
// centres (x + 1/2, y + 1/2) satisfy (dx / W)^2 + (dy / H)^2 <= 1, with dx, dy the
// doubled offsets from the oval's centre, W and H the rectangle's size. Exact in
// 64-bit integers for the 16-bit plane (W, H <= 65535).
bool OvalRow(const Rect& r, int32_t y, int32_t& first, int32_t& last) {
    int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
    if (width <= 0 || height <= 0 || y < r.top || y >= r.bottom) return false;
    // For a 4 by 4 oval at the origin, row 0 has dy = -3: dx^2 may be at most 7, so k is 2, parity
    // lowers it to 1, and the row is pixels 1 to 2. Row 1 has dy = -1, k = 3 and pixels 0 to 3.
    int64_t dy = 2 * int64_t(y) + 1 - r.top - r.bottom;
    uint64_t h2 = uint64_t(height * height);
    // Unsigned on purpose: 65535 to the fourth power fits 64 unsigned bits but not 63.
    uint64_t limit = uint64_t(width * width) * (h2 - uint64_t(dy * dy));
    // The largest |dx| with dx^2 * H^2 <= limit, from a floating estimate made exact.
    int64_t k = std::min<int64_t>(width, static_cast<int64_t>(std::sqrt(double(limit) / double(h2))));
    while (k > 0 && uint64_t(k * k) * h2 > limit) --k;
    while (k < width && uint64_t((k + 1) * (k + 1)) * h2 <= limit) ++k;
    // dx = 2x + 1 - (left + right) has the parity of W + 1.
    if ((k - width - 1) % 2 != 0) --k;
    // Happens when the oval is so narrow in this row that no pixel centre lies inside it, as in
    // row 0 of an oval 2 wide and 20 high.
    if (k < 0) return false;
    // The parity step made both dividends even, so the division is exact for negative coordinates
    // too.
    first = static_cast<int32_t>((int64_t(r.left) + r.right - 1 - k) / 2);
    last = static_cast<int32_t>((int64_t(r.left) + r.right - 1 + k) / 2);
    return true;
}

bool RoundRectRow(const Rect& r, Point ovalSize, int32_t y, int32_t& first, int32_t& last) {
    if (r.empty() || y < r.top || y >= r.bottom) return false;
    // A corner oval is no larger than the rectangle and no smaller than 0; a zero in either
    // direction gives square corners.
    int32_t ovalWidth = std::min(std::max(ovalSize.h, 0), r.right - r.left);
    int32_t ovalHeight = std::min(std::max(ovalSize.v, 0), r.bottom - r.top);
    first = r.left;
    last = r.right - 1;
    if (ovalWidth == 0 || ovalHeight == 0) return true;
    Rect corner{r.top, r.left, r.top + ovalHeight, r.left + ovalWidth};
    // In a rectangle 10 high with a corner oval 4 high, rows 0 and 1 use the oval at the top, rows
    // 8 and 9 the same oval moved to the bottom, and rows 2 to 7 run the full width.
    if (r.bottom - 1 - y < ovalHeight / 2) {
        corner.top = r.bottom - ovalHeight;
        corner.bottom = r.bottom;
    } else if (y - r.top >= ovalHeight / 2) {
        return true;  // between the corners: the full width
    }
    // The corner oval's row, or where the straight edge starts when that row is
    // empty, mirrored to the right corner.
    int32_t ovalFirst, ovalLast;
    if (!OvalRow(corner, y, ovalFirst, ovalLast)) ovalFirst = r.left + ovalWidth / 2;
    first = ovalFirst;
    // Mirroring makes both sides symmetric by construction: over [0, 20) a left end of 3 gives a
    // last pixel of 16.
    last = r.right - 1 - (ovalFirst - r.left);
    return true;
}

// Directions in the rectangle's own scale (the oval a circle of radius 1): angle
// 0 up, 90 right, y growing downwards. The eight multiples of 45 are exact, so
// pixel centres on those rays fall the same way on every build.
struct Direction {
    double x;
    double y;
};

Direction DirectionAt(int64_t degrees) {
    static const Direction exact[8] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    // The argument must already lie in 0 to 359, since it indexes the table. The diagonal entries
    // are longer than 1, which does no harm because only the signs of products are used.
    if (degrees % 45 == 0) return exact[degrees / 45];
    double radians = double(degrees) * 3.14159265358979323846 / 180.0;
    return Direction{std::sin(radians), -std::cos(radians)};
}

double Cross(Direction a, Direction b) { return a.x * b.y - a.y * b.x; }  // > 0: b is clockwise of a

// Whether p lies in the half-turn clockwise from d, [0, 180) degrees.
bool FirstHalf(Direction d, Direction p) {
    // The cross product is 0 both on d's ray and on the opposite one; the dot product then puts 0
    // degrees into this half and 180 into the other.
    double cross = Cross(d, p);
    return cross != 0 ? cross > 0 : d.x * p.x + d.y * p.y > 0;
}

// Whether p comes clockwise from d before e does.
bool Before(Direction d, Direction p, Direction e) {
    // If p and e lie in different halves, the one in the first half comes first. Within one half
    // they are less than 180 degrees apart, so the cross product's sign settles it. A p on the ray
    // of e gives 0 and is not before it, which leaves the end ray out of an arc.
    bool pFirst = FirstHalf(d, p), eFirst = FirstHalf(d, e);
    if (pFirst != eFirst) return pFirst;
    return Cross(p, e) > 0;
}

// The rectangles the pen covers along the line, clipped to `within`: the pen put
// down at each step of the longer axis, runs of steps on one row (or column)
// taken as one rectangle.
void LineRects(Point from, Point to, Point penSize, const Rect& within, std::vector<Rect>& out) {
    from = Coordinates(from);
    to = Coordinates(to);
    int64_t penWidth = PenExtent(penSize.h), penHeight = PenExtent(penSize.v);
    if (penWidth == 0 || penHeight == 0) return;
    int64_t dh = int64_t(to.h) - from.h, dv = int64_t(to.v) - from.v;
    // Stepping along the longer axis moves the other by at most one pixel per step, so the pen
    // leaves no gaps. Exact diagonals count as horizontal.
    bool alongH = std::llabs(dh) >= std::llabs(dv);
    int64_t steps = std::max(std::llabs(dh), std::llabs(dv));
    int64_t major = alongH ? from.h : from.v, minor = alongH ? from.v : from.h;
    int64_t majorDelta = alongH ? dh : dv, minorDelta = alongH ? dv : dh;
    int64_t sign = majorDelta < 0 ? -1 : 1;
    int64_t extent = alongH ? penWidth : penHeight;
    // Steps whose pen meets `within` along the longer axis: major + sign * i in
    // [low - extent + 1, high - 1].
    int64_t low = (alongH ? within.left : within.top) - extent + 1;
    int64_t high = int64_t(alongH ? within.right : within.bottom) - 1;
    // Solves the range above for i; when the line runs towards smaller coordinates, the two limits
    // change places.
    int64_t first = sign > 0 ? low - major : major - high;
    int64_t last = sign > 0 ? high - major : major - low;
    first = std::max<int64_t>(first, 0);
    // Limits the steps to the line's own 0 to steps. A line that misses `within` ends up with
    // first > last and the loop below does nothing.
    last = std::min(last, steps);
    auto minorAt = [&](int64_t i) {
        // Rounds to the nearest pixel, halves upwards: 4 steps with a minor change of 2 give 0, 1,
        // 1, 2, 2. A single point has steps == 0 and must not reach the division.
        return steps == 0 ? minor : minor + FloorDiv(2 * i * minorDelta + steps, 2 * steps);
    };
    auto emit = [&](int64_t runMinor, int64_t a, int64_t b) {
        // A line running backwards ends its run at the smaller coordinate, so the two ends are put
        // in order before the pen size is added.
        int64_t lowMajor = std::min(a, b), highMajor = std::max(a, b);
        Rect r = alongH ? Rect{int32_t(runMinor), int32_t(lowMajor), int32_t(runMinor + penHeight),
                               int32_t(highMajor + penWidth)}
                        : Rect{int32_t(lowMajor), int32_t(runMinor), int32_t(highMajor + penHeight),
                               int32_t(runMinor + penWidth)};
        r = Intersection(r, within);
        if (!r.empty()) out.push_back(r);
    };
    int64_t runStart = first;
    for (int64_t i = first; i <= last; ++i) {
        // A run closes at the last step or just before the minor coordinate changes. In the
        // example above that makes three rectangles, covering steps 0, 1 to 2 and 3 to 4; the end
        // point is drawn too.
        if (i == last || minorAt(i + 1) != minorAt(runStart)) {
            emit(minorAt(runStart), major + sign * runStart, major + sign * i);
            runStart = i + 1;
        }
    }
}

}  // namespace

Region Region::FromRect(const Rect& r) {
    Region region;
    if (!r.empty()) {
        region.bounds_ = r;
        region.rects_.push_back(r);
    }
    return region;
}

// The data is a big-endian length and bounding box, then rows, each a v, the points where inside
// and outside change against the row above, and an end mark; a last end mark closes it. On failure
// out stays empty.
bool Region::FromData(const uint8_t* data, size_t size, const Rect& within, Region& out) {
    out = Region();
    if (!data || size < 10) return false;
    size_t length = Word(data);
    // The length word, not size, limits the reading, so bytes after the region are left alone.
    if (length < 10 || length > size) return false;
    Rect box{SignedWord(data + 2), SignedWord(data + 4), SignedWord(data + 6), SignedWord(data + 8)};
    if (length == 10) {
        out = FromRect(Intersection(box, within));
        return true;
    }
    size_t at = 10;
    auto next = [&](int32_t& word) {
        if (at + 2 > length) return false;
        word = SignedWord(data + at);
        at += 2;
        return true;
    };
    RegionBuilder builder;
    std::vector<int32_t> state, points, inverted;
    Intervals xs;
    int32_t previous = 0;
    for (bool first = true;; first = false) {
        int32_t v;
        if (!next(v)) return false;
        if (v == kEndMark) break;
        // Rows have to rise strictly and stay in the box. Without this the builder could receive
        // bands out of order.
        if (v < box.top || v > box.bottom || (!first && v <= previous)) return false;
        points.clear();
        for (;;) {
            int32_t h;
            if (!next(h)) return false;
            if (h == kEndMark) break;
            if (h < box.left || h > box.right || (!points.empty() && h <= points.back())) return false;
            points.push_back(h);
        }
        // An even count in each row keeps state even as well, since cancelled points go in pairs;
        // the pairing of state[i] with state[i + 1] depends on it.
        if (points.empty() || points.size() % 2) return false;
        if (!first) {
            xs.clear();
            for (size_t i = 0; i < state.size(); i += 2) xs.push_back(Interval{state[i], state[i + 1]});
            Tidy(xs, within.left, within.right);
            // The state in force since the previous row covers the rows down to v. Rows outside
            // `within` give top >= bottom, which add ignores.
            builder.add(std::max(previous, within.top), std::min(v, within.bottom), xs);
        }
        // Rows 0: {0, 10}, 5: {4, 10}, 8: {0, 4} leave the states {0, 10}, {0, 4} and {}: ten
        // pixels wide for rows 0 to 4, four wide for rows 5 to 7.
        Invert(state, points, inverted);
        state.swap(inverted);
        previous = v;
    }
    // The last row must close every interval, and the final mark must be the last thing inside the
    // stated length.
    if (at != length || !state.empty()) return false;
    out = builder.finish();
    return true;
}

std::vector<uint8_t> Region::toData() const {
    std::vector<uint8_t> out;
    // Inversion points cannot take the end mark's value; a bare rectangle's bounds can.
    int32_t highest = rects_.size() <= 1 ? kEndMark : kEndMark - 1;
    // Each value has to fit a signed word; if the bounds do not, the result is an empty vector, as
    // it is for data that grows too long.
    auto fits = [highest](int32_t x) { return x >= -32768 && x <= highest; };
    if (!fits(bounds_.top) || !fits(bounds_.left) || !fits(bounds_.bottom) || !fits(bounds_.right)) return out;
    // Already the right length for a bare rectangle; for anything longer it is overwritten once
    // the size is known.
    PutWord(out, 10);
    PutWord(out, bounds_.top);
    PutWord(out, bounds_.left);
    PutWord(out, bounds_.bottom);
    PutWord(out, bounds_.right);
    if (rects_.size() <= 1) return out;
    std::vector<int32_t> above, edges, row;
    int32_t aboveBottom = 0;
    auto putRow = [&](int32_t v, const std::vector<int32_t>& points) {
        PutWord(out, v);
        for (int32_t h : points) PutWord(out, h);
        PutWord(out, kEndMark);
    };
    for (size_t start = 0; start < rects_.size();) {
        size_t end = BandEnd(rects_, start);
        // A gap below the last band needs a row of its own that ends all its intervals. After it
        // nothing is open, so the next band is written in full.
        if (!above.empty() && aboveBottom != rects_[start].top) {
            putRow(aboveBottom, above);
            above.clear();
        }
        edges.clear();
        for (size_t i = start; i < end; ++i) edges.push_back(rects_[i].left), edges.push_back(rects_[i].right);
        // Only the changes against the band above are written. Touching bands with equal intervals
        // have been joined, so this row is not empty, which FromData would refuse.
        Invert(above, edges, row);
        putRow(rects_[start].top, row);
        above.swap(edges);
        aboveBottom = rects_[start].bottom;
        start = end;
    }
    putRow(aboveBottom, above);
    PutWord(out, kEndMark);
    // The length is stored in 16 bits, so a region too complex for that yields no data.
    if (out.size() > 0xFFFF) return {};
    out[0] = static_cast<uint8_t>(out.size() >> 8);
    out[1] = static_cast<uint8_t>(out.size() & 0xFF);
    return out;
}

// Comparing the lists suffices because equal sets of pixels are built into the same rectangles.
bool Region::operator==(const Region& other) const { return rects_ == other.rects_; }

Region Region::intersect(const Region& other) const {
    return Combine(*this, other, [](bool a, bool b) { return a && b; });
}

Region Region::unite(const Region& other) const {
    return Combine(*this, other, [](bool a, bool b) { return a || b; });
}

Region Region::subtract(const Region& other) const {
    return Combine(*this, other, [](bool a, bool b) { return a && !b; });
}

Region Region::offset(int32_t dh, int32_t dv) const {
    // Held to 32 bits at the far ends, where no picture's coordinates reach.
    auto move = [](const Rect& r, int32_t dh, int32_t dv) {
        constexpr int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
        return Rect{Clamp(int64_t(r.top) + dv, low, high), Clamp(int64_t(r.left) + dh, low, high),
                    Clamp(int64_t(r.bottom) + dv, low, high), Clamp(int64_t(r.right) + dh, low, high)};
    };
    Region moved = *this;
    for (Rect& r : moved.rects_) r = move(r, dh, dv);
    // An empty region keeps its bounds where they are; otherwise they move by the same clamped
    // step as the rectangles.
    if (!moved.rects_.empty()) moved.bounds_ = move(bounds_, dh, dv);
    return moved;
}

Region Region::inset(int32_t dh, int32_t dv) const {
    // Negative amounts count as 0, so this function shrinks a region but does not grow it.
    dh = PenExtent(dh);
    dv = PenExtent(dv);
    // Across: each band's intervals are maximal, so they shrink by dh at each end.
    RegionBuilder across;
    Intervals xs;
    for (size_t start = 0; start < rects_.size();) {
        size_t end = BandEnd(rects_, start);
        xs.clear();
        for (size_t i = start; i < end; ++i)
            if (int64_t(rects_[i].right) - rects_[i].left > 2 * int64_t(dh))
                xs.push_back(Interval{rects_[i].left + dh, rects_[i].right - dh});
        // Shrinking can empty a band or make two touching bands alike; add drops the one and joins
        // the other.
        across.add(rects_[start].top, rects_[start].bottom, xs);
        start = end;
    }
    // Down: the rows v with all of v .. v + 2 dv in the region, by windows of
    // doubling height (window(m + n) = window(m) ∩ window(n) moved up by m), then
    // moved down by dv to centre them.
    Region window = across.finish(), result;
    int64_t windowHeight = 1, resultHeight = 0;
    // Builds the height from its binary digits: for dv = 2 it is 5, so a window of 1 is taken,
    // doubled to 2 and 4, and the window of 4 moved up by 1 completes the 5 in few intersections.
    for (int64_t rows = 2 * int64_t(dv) + 1; rows > 0; rows >>= 1) {
        if (rows & 1) {
            result = resultHeight == 0 ? window : result.intersect(window.offset(0, -int32_t(resultHeight)));
            resultHeight += windowHeight;
        }
        // The last round needs no larger window, so that doubling is skipped.
        if (rows > 1) {
            window = window.intersect(window.offset(0, -int32_t(windowHeight)));
            windowHeight *= 2;
        }
    }
    // Rows 0 to 9 with dv = 2 leave v = 0 to 5 here, which become rows 2 to 7: two rows gone at
    // each end.
    return result.offset(0, dv);
}

void DrawRegion(Canvas& canvas, const DrawState& state, const Region& region, const Pattern& pattern, int32_t mode) {
    const Rect& frame = canvas.frame;
    if (!canvas.pixels || frame.empty()) return;
    bool known = mode >= 0 && mode <= 15;
    // The low two bits pick the operation and the bit of value 4 inverts the pattern; the bit of
    // value 8 has no effect, so mode 9 acts as 1. Modes outside 0 to 15 copy the pattern as it is.
    int32_t operation = known ? mode & 3 : 0;  // Copy, Or, Xor, Bic
    uint8_t flip = known && (mode & 4) ? 0xFF : 0x00;
    uint32_t foreground = state.foreground & 0xFFFFFF, background = state.background & 0xFFFFFF;
    // Cutting with the frame comes before any pixel is addressed; it is what keeps the row and
    // column indexes below inside the frame.
    Region drawn = region.intersect(Region::FromRect(frame)).intersect(state.clip);
    for (const Rect& r : drawn.rects()) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint32_t* row = canvas.pixels + size_t(int64_t(y) - frame.top) * canvas.rowWords;
            // Pattern rows and columns count from the frame's corner, not the shape's, so the
            // patterns of neighbouring shapes line up.
            uint8_t bits = pattern.rows[(int64_t(y) - frame.top) & 7] ^ flip;
            for (int32_t x = r.left; x < r.right; ++x) {
                int64_t column = int64_t(x) - frame.left;
                uint32_t& pixel = row[column];
                // The leftmost pixel takes the highest bit: column 0 shifts by 7, column 7 by 0,
                // column 8 by 7 again.
                bool set = (bits >> (7 - (column & 7))) & 1;
                if (set) {
                    if (operation == 0 || operation == 1) pixel = foreground;
                    else if (operation == 2) pixel ^= 0xFFFFFF;
                    else pixel = background;
                } else if (operation == 0) {
                    // Copy alone writes where the pattern bit is clear; the other operations leave
                    // those pixels untouched.
                    pixel = background;
                }
            }
        }
    }
}

void DrawShape(Canvas& canvas, const DrawState& state, const Region& region, Verb verb) {
    switch (verb) {
    case Verb::frame:
    // Framing paints like paint does, because the caller passes a region that is already the
    // outline, made by one of the Frame functions.
    case Verb::paint: DrawRegion(canvas, state, region, state.penPattern, state.penMode); break;
    case Verb::erase: DrawRegion(canvas, state, region, state.backgroundPattern, patCopy); break;
    case Verb::invert: DrawRegion(canvas, state, region, Pattern{}, patXor); break;
    case Verb::fill: DrawRegion(canvas, state, region, state.fillPattern, patCopy); break;
    }
}

Region RectRegion(const Rect& r, const Rect& within) {
    return Region::FromRect(Intersection(Coordinates(r), within));
}

Region OvalRegion(const Rect& shape, const Rect& within) {
    Rect r = Coordinates(shape);
    return ByRows(r.top, r.bottom, within, [&](int32_t y, Intervals& xs) {
        int32_t first, last;
        // OvalRow gives the last pixel inclusive, while intervals end one past it.
        if (OvalRow(r, y, first, last)) xs.push_back(Interval{first, last + 1});
    });
}

Region RoundRectRegion(const Rect& shape, Point ovalSize, const Rect& within) {
    Rect r = Coordinates(shape);
    return ByRows(r.top, r.bottom, within, [&](int32_t y, Intervals& xs) {
        int32_t first, last;
        if (RoundRectRow(r, ovalSize, y, first, last)) xs.push_back(Interval{first, last + 1});
    });
}

Region ArcRegion(const Rect& shape, int32_t startAngle, int32_t arcAngle, const Rect& within) {
    Rect r = Coordinates(shape);
    if (arcAngle == 0) return Region();
    if (arcAngle <= -360 || arcAngle >= 360) return OvalRegion(r, within);
    int64_t start = startAngle, sweep = arcAngle;
    // A negative sweep is turned into the same wedge run clockwise: start 30 with sweep -90
    // becomes start -60, sweep 90, and the next line makes the start 300.
    if (sweep < 0) start += sweep, sweep = -sweep;
    // The remainder of a negative number is negative in C++, hence the added 360 and second
    // remainder.
    start = ((start % 360) + 360) % 360;
    Direction from = DirectionAt(start), to = DirectionAt((start + sweep) % 360);
    int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
    return ByRows(r.top, r.bottom, within, [&](int32_t y, Intervals& xs) {
        int32_t first, last;
        if (!OvalRow(r, y, first, last)) return;
        // The pixel's centre scaled by W * H, so that the oval becomes a circle.
        double dy = double((2 * int64_t(y) + 1 - r.top - r.bottom) * width);
        bool inside = false;
        for (int32_t x = std::max(first, within.left), end = std::min(last + 1, within.right); x < end; ++x) {
            // Angles follow the rectangle's shape: with a width of 20 and a height of 10 the top
            // right corner offset (20, -10) scales to (200, -200), exactly the direction of 45
            // degrees.
            Direction p{double((2 * int64_t(x) + 1 - r.left - r.right) * height), dy};
            // A pixel centred on the oval's centre has no direction, so it is taken as inside for
            // any wedge.
            bool in = (p.x == 0 && p.y == 0) || Before(from, p, to);
            // A row can enter the wedge twice, as when a sweep of more than 180 degrees leaves a
            // notch, so each entry opens a new interval that the next line extends.
            if (in && !inside) xs.push_back(Interval{x, x + 1});
            if (in) xs.back().right = x + 1;
            inside = in;
        }
    });
}

Region PolygonRegion(const std::vector<Point>& points, const Rect& within) {
    struct Edge {
        int64_t top, bottom, h, dh;  // h at the top end; dh from there to the bottom end
    };
    std::vector<Edge> edges;
    for (size_t i = 0; i < points.size(); ++i) {
        // The remainder joins the last point to the first, so the outline is closed even if the
        // points do not repeat the start.
        Point p = Coordinates(points[i]), q = Coordinates(points[(i + 1) % points.size()]);
        // A horizontal edge crosses no row's centre line and would make the height below 0, a
        // division by zero.
        if (p.v == q.v) continue;
        if (q.v < p.v) std::swap(p, q);
        edges.push_back(Edge{p.v, q.v, p.h, int64_t(q.h) - p.h});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });
    int64_t top = kFar, bottom = -kFar;
    for (const Edge& e : edges) top = std::min(top, e.top), bottom = std::max(bottom, e.bottom);
    // Has to come before the conversions of top and bottom to 32 bits, which the sentinel values
    // do not fit.
    if (edges.empty()) return Region();
    std::vector<Edge> active;
    std::vector<int64_t> crossings;
    size_t next = 0;
    return ByRows(int32_t(top), int32_t(bottom), within, [&](int32_t y, Intervals& xs) {
        while (next < edges.size() && edges[next].top <= y) active.push_back(edges[next++]);
        // An edge covers rows top to bottom - 1, so where two edges meet end to end, a row crosses
        // just one of them and the crossings stay paired.
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge& e) { return e.bottom <= y; }),
                     active.end());
        // Where each edge crosses the row's centre line v + 1/2, as the first
        // pixel whose centre lies at or right of the crossing.
        crossings.clear();
        for (const Edge& e : active) {
            int64_t height = e.bottom - e.top;
            // An edge from h = 0 to 4 over rows 0 to 4 crosses row 1's centre line at 1.5, the
            // centre of pixel 1; the formula gives CeilDiv(8, 8) = 1, so that pixel counts as
            // right of the edge.
            crossings.push_back(CeilDiv(2 * e.h * height + (2 * int64_t(y) + 1 - 2 * e.top) * e.dh - height, 2 * height));
        }
        std::sort(crossings.begin(), crossings.end());
        // Even-odd filling: pixels between the first and second crossing are inside, between the
        // second and third outside. Equal crossings give an empty interval, which Tidy drops.
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            xs.push_back(Interval{int32_t(crossings[i]), int32_t(crossings[i + 1])});
    });
}

Region LineRegion(Point from, Point to, Point penSize, const Rect& within) {
    std::vector<Rect> rects;
    LineRects(from, to, penSize, within, rects);
    // Pen rectangles may overlap; joined into one region, each pixel is drawn once, which matters
    // for the exclusive-or mode.
    return UnionOfRects(std::move(rects));
}

Region FrameRectRegion(const Rect& shape, Point penSize, const Rect& within) {
    Rect r = Coordinates(shape);
    int32_t penWidth = PenExtent(penSize.h), penHeight = PenExtent(penSize.v);
    if (penWidth == 0 || penHeight == 0) return Region();
    // The pen hangs inside the shape. Once it covers half the width or height the inner rectangle
    // is empty and the frame is the whole shape.
    return RectRegion(r, within).subtract(RectRegion(Inset(r, penWidth, penHeight), within));
}

Region FrameOvalRegion(const Rect& shape, Point penSize, const Rect& within) {
    Rect r = Coordinates(shape);
    int32_t penWidth = PenExtent(penSize.h), penHeight = PenExtent(penSize.v);
    if (penWidth == 0 || penHeight == 0) return Region();
    return OvalRegion(r, within).subtract(OvalRegion(Inset(r, penWidth, penHeight), within));
}

Region FrameRoundRectRegion(const Rect& shape, Point ovalSize, Point penSize, const Rect& within) {
    Rect r = Coordinates(shape);
    int32_t penWidth = PenExtent(penSize.h), penHeight = PenExtent(penSize.v);
    if (penWidth == 0 || penHeight == 0) return Region();
    // The inner corner oval loses the pen's size on both sides, so the band keeps its curve; at 0
    // the inner corners turn square.
    Point innerOval{std::max(ovalSize.v - 2 * penHeight, 0), std::max(ovalSize.h - 2 * penWidth, 0)};
    return RoundRectRegion(r, ovalSize, within)
        .subtract(RoundRectRegion(Inset(r, penWidth, penHeight), innerOval, within));
}

Region FrameArcRegion(const Rect& r, int32_t startAngle, int32_t arcAngle, Point penSize, const Rect& within) {
    // Only the curved band of the oval inside the wedge remains, so the two straight sides to the
    // centre are not drawn.
    return ArcRegion(r, startAngle, arcAngle, within).intersect(FrameOvalRegion(r, penSize, within));
}

Region FramePolygonRegion(const std::vector<Point>& points, Point penSize, const Rect& within) {
    std::vector<Rect> rects;
    // Unlike PolygonRegion this adds no closing side: the last point is joined to the first only
    // if the list repeats it, and fewer than two points draw nothing.
    for (size_t i = 0; i + 1 < points.size(); ++i) LineRects(points[i], points[i + 1], penSize, within, rects);
    return UnionOfRects(std::move(rects));
}

Region FrameRegion(const Region& shape, Point penSize) {
    int32_t penWidth = PenExtent(penSize.h), penHeight = PenExtent(penSize.v);
    if (penWidth == 0 || penHeight == 0) return Region();
    // What the inset removes is the frame, so holes get an outline too, on the region's side of
    // their edge.
    return shape.subtract(shape.inset(penWidth, penHeight));
}

}  // namespace quickdraw
