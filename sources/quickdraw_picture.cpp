#include "sources/quickdraw_picture.h"

#include <algorithm>
#include <vector>

#include "sources/jpeg_decode.h"

namespace quickdraw {
namespace {

// Reads big-endian fields from [data, data + size). A read that would pass the end
// reads nothing, yields 0 and leaves the cursor failed for good, so a chain of
// reads is checked once at its end.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size, size_t at) : data_(data), size_(size), at_(at), ok_(at <= size) {
        if (!ok_) at_ = size;
    }
    bool ok() const { return ok_; }
    size_t at() const { return at_; }
    bool take(uint64_t n) {
        if (!ok_ || n > size_ - at_) return ok_ = false;
        at_ += static_cast<size_t>(n);
        return true;
    }
    // The next n bytes, or null (and failed) when fewer are left.
    const uint8_t* bytes(uint64_t n) {
        const size_t from = at_;
        return take(n) ? data_ + from : nullptr;
    }
    uint32_t u8() {
        const uint8_t* p = bytes(1);
        return p ? p[0] : 0;
    }
    uint32_t u16() {
        const uint8_t* p = bytes(2);
        return p ? uint32_t{p[0]} << 8 | p[1] : 0;
    }
    uint32_t u32() {
        const uint8_t* p = bytes(4);
        return p ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3] : 0;
    }
    int32_t s16() { return static_cast<int16_t>(u16()); }
    Rect rect() {
        Rect r;
        r.top = s16();
        r.left = s16();
        r.bottom = s16();
        r.right = s16();
        return r;
    }
    bool fail() { return ok_ = false; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_;
    bool ok_;
};

constexpr uint32_t kOpEndPic = 0x00FF;
constexpr uint32_t kHeaderOp = 0x0C00;
constexpr uint32_t kWhite = 0xFFFFFF;

// One of QuickDraw's 16-bit colour components to eight bits: its high byte.
uint32_t RGBFrom48(uint32_t red, uint32_t green, uint32_t blue) {
    return (red >> 8) << 16 | (green >> 8) << 8 | (blue >> 8);
}

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r;
    r.top = std::max(a.top, b.top);
    r.left = std::max(a.left, b.left);
    r.bottom = std::min(a.bottom, b.bottom);
    r.right = std::min(a.right, b.right);
    return r;
}

// A bit image's description: the bitmap or pixel map, its colours and where its
// rows are.
struct Image {
    bool pixmap = false;
    bool direct = false;
    uint32_t rowBytes = 0;
    Rect bounds;
    uint32_t packType = 0;  // for direct pixels: 1 to 4 once read
    uint32_t pixelSize = 1;
    uint32_t cmpCount = 1;
    std::vector<uint32_t> colours;  // by pixel value, for 1 to 8 bits
    size_t dataStart = 0;           // the first row's data
    int32_t width() const { return bounds.right - bounds.left; }
    int32_t height() const { return bounds.bottom - bounds.top; }
    // How rows are stored.
    bool unpacked() const { return rowBytes < 8 || packType == 1; }
    bool withoutPad() const { return rowBytes >= 8 && packType == 2; }
    // Bytes of one row once unpacked: every row byte, or for pack type 4 one plane
    // of width bytes per component.
    uint64_t rowLength() const {
        if (withoutPad()) return uint64_t{3} * static_cast<uint64_t>(width());
        if (!unpacked() && packType == 4) return uint64_t{cmpCount} * static_cast<uint64_t>(width());
        return rowBytes;
    }
};

// PackBits: a flag byte n, then n + 1 items as they are (n < 128) or one item
// repeated 257 - n times (n > 128); 128 is nothing. Items are bytes, or 16-bit words
// for pack type 3. Unpacks into out until it is full or the source ends; what is
// left of out stays as it was.
void UnpackBits(const uint8_t* in, size_t inBytes, size_t item, uint8_t* out, size_t outBytes) {
    size_t i = 0, o = 0;
    while (i < inBytes && o < outBytes) {
        const uint32_t flag = in[i++];
        if (flag < 128) {
            size_t n = (flag + size_t{1}) * item;
            n = std::min({n, inBytes - i, outBytes - o});
            std::copy(in + i, in + i + n, out + o);
            i += n;
            o += n;
        } else if (flag > 128) {
            if (inBytes - i < item) break;
            const size_t repeat = 257 - flag;
            for (size_t r = 0; r < repeat && outBytes - o >= item; ++r, o += item) std::copy(in + i, in + i + item, out + o);
            i += item;
        }
    }
}

// The opcodes of a picture in order, each checked against the data's end; with a
// target it also draws them.
class Walker {
public:
    Walker(const uint8_t* data, size_t size, const PictureInfo& info, Canvas* target, uint64_t workAllowed)
        : cursor_(data, size, info.start + (info.version == 1 ? 12 : 14)),
          data_(data),
          size_(size),
          info_(info),
          target_(target),
          workLeft_(workAllowed) {}

    // True when the picture ends with OpEndPic and every opcode before it was whole.
    bool run() {
        for (;;) {
            uint32_t op;
            if (info_.version == 1) {
                op = cursor_.u8();
                if (op > 0xA1 && op != kOpEndPic) return false;  // no length defined in version 1
            } else {
                if ((cursor_.at() - info_.start) % 2 != 0) cursor_.take(1);
                op = cursor_.u16();
            }
            if (!cursor_.ok()) return false;
            if (op == kOpEndPic) return true;
            if (!opcode(op) || !cursor_.ok()) return false;
        }
    }

private:
    bool skipWithLength16() { return cursor_.take(cursor_.u16()); }
    bool skipWithLength32() { return cursor_.take(cursor_.u32()); }
    bool skipText(uint64_t before) { return cursor_.take(before) && cursor_.take(cursor_.u8()); }

    // A region or polygon record: its size word counts itself and its bounding box.
    // Gives where it starts and its size.
    bool skipSized(size_t& begin, uint32_t& size) {
        begin = cursor_.at();
        size = cursor_.u16();
        cursor_.rect();
        if (!cursor_.ok() || size < 10) return cursor_.fail();
        return cursor_.take(size - 10);
    }
    bool skipSized() {
        size_t begin;
        uint32_t size;
        return skipSized(begin, size);
    }

    // A region record, well formed, kept within the frame.
    bool readRegion(Region& out) {
        size_t begin;
        uint32_t size;
        if (!skipSized(begin, size)) return false;
        return Region::FromData(data_ + begin, size, info_.frame, out) || cursor_.fail();
    }

    // A polygon record: size, bounding box, then its points (v, h).
    bool readPolygon(std::vector<Point>& out) {
        size_t begin;
        uint32_t size;
        if (!skipSized(begin, size) || (size - 10) % 4 != 0) return cursor_.fail();
        out.clear();
        Cursor points(data_, begin + size, begin + 10);
        while (points.at() < begin + size) {
            Point p;
            p.v = points.s16();
            p.h = points.s16();
            out.push_back(p);
        }
        return true;
    }

    Point readPoint() {
        Point p;
        p.v = cursor_.s16();
        p.h = cursor_.s16();
        return p;
    }
    Pattern readPattern() {
        Pattern pattern;
        if (const uint8_t* bytes = cursor_.bytes(8)) std::copy(bytes, bytes + 8, pattern.rows);
        return pattern;
    }

    // Draws a shape's region with the verb, counting its work: the frame's rows,
    // the region's pixels within the frame and its rectangles.
    bool drawShape(const Region& region, Verb verb) {
        if (!target_) return true;
        const Rect box = Intersect(region.bounds(), info_.frame);
        const uint64_t pixels =
            box.empty() ? 0 : static_cast<uint64_t>(box.bottom - box.top) * static_cast<uint64_t>(box.right - box.left);
        if (!spend(static_cast<uint64_t>(info_.height()) + pixels + region.rects().size())) return false;
        DrawShape(*target_, state_, region, verb);
        return true;
    }

    // A line from the pen's place to `to`, drawn with the pen, which moves there.
    bool line(Point from, Point to) {
        state_.penLocation = to;
        if (!cursor_.ok()) return false;
        return !target_ || drawShape(LineRegion(from, to, state_.penSize, info_.frame), Verb::frame);
    }

    // Rectangles, rounded rectangles, ovals and arcs (0x30 to 0x6F): the verb in the
    // low three bits (5 to 7 reserved: read, not drawn), the rectangle given or the
    // last one again (bit 3).
    bool rectShape(uint32_t op) {
        const bool same = (op & 0x08) != 0;
        const uint32_t verb = op & 0x07;
        const uint32_t kind = (op - 0x30) >> 4;  // 0 rect, 1 rounded, 2 oval, 3 arc
        if (!same) lastRect_ = cursor_.rect();
        int32_t start = 0, angle = 0;
        if (kind == 3) {
            start = cursor_.s16();
            angle = cursor_.s16();
        }
        if (!cursor_.ok() || verb > 4 || !target_) return cursor_.ok();
        const Rect& r = lastRect_;
        const Rect& f = info_.frame;
        const bool frame = verb == 0;
        Region region;
        switch (kind) {
        case 0: region = frame ? FrameRectRegion(r, state_.penSize, f) : RectRegion(r, f); break;
        case 1: region = frame ? FrameRoundRectRegion(r, state_.ovalSize, state_.penSize, f) : RoundRectRegion(r, state_.ovalSize, f); break;
        case 2: region = frame ? FrameOvalRegion(r, state_.penSize, f) : OvalRegion(r, f); break;
        default: region = frame ? FrameArcRegion(r, start, angle, state_.penSize, f) : ArcRegion(r, start, angle, f); break;
        }
        return drawShape(region, static_cast<Verb>(verb));
    }

    // Polygons and regions (0x70 to 0x8F): the record given or the last one again.
    bool recordShape(uint32_t op) {
        const bool same = (op & 0x08) != 0, polygon = op < 0x80;
        const uint32_t verb = op & 0x07;
        if (verb > 4) return same || skipSized();  // reserved: only the size counts
        if (!same && !(polygon ? readPolygon(lastPolygon_) : readRegion(lastRegion_))) return false;
        if (!target_) return true;
        // A polygon is made row by row against each of its edges; a region from its
        // rectangles. Either may be asked for again by a two-byte opcode.
        const uint64_t made = polygon ? (lastPolygon_.size() + 1) * static_cast<uint64_t>(info_.height())
                                      : lastRegion_.rects().size();
        if (!spend(made)) return false;
        Region region;
        if (polygon)
            region = verb == 0 ? FramePolygonRegion(lastPolygon_, state_.penSize, info_.frame) : PolygonRegion(lastPolygon_, info_.frame);
        else
            region = verb == 0 ? FrameRegion(lastRegion_, state_.penSize) : lastRegion_;
        return drawShape(region, static_cast<Verb>(verb));
    }

    bool spend(uint64_t work) {
        if (work > workLeft_) return false;
        workLeft_ -= work;
        return true;
    }

    bool opcode(uint32_t op) {
        // Only the opcode right after a compressed image can be its stand-in.
        afterCompressed_ = justCompressed_;
        justCompressed_ = false;
        if (op >= 0x0100 && op <= 0x7FFF) return cursor_.take((op >> 8) * 2);  // HeaderOp among them
        if (op >= 0x8000 && op <= 0x80FF) return true;
        if (op == 0x8200) return compressedQuickTime();
        if (op >= 0x8100) return skipWithLength32();
        switch (op) {
        case 0x00: return true;
        case 0x01: return readRegion(state_.clip);  // Clip
        case 0x02: state_.backgroundPattern = readPattern(); return true;
        case 0x09: state_.penPattern = readPattern(); return true;
        case 0x0A: state_.fillPattern = readPattern(); return true;
        case 0x07: state_.penSize = readPoint(); return true;
        case 0x08: state_.penMode = static_cast<int32_t>(cursor_.u16()); return true;
        case 0x0B: state_.ovalSize = readPoint(); return true;
        case 0x10: return cursor_.take(8);
        case 0x03: case 0x05: case 0x0D: case 0x15: case 0x16: case 0xA0: return cursor_.take(2);
        case 0x04: return cursor_.take(1);
        case 0x06: case 0x0C: return cursor_.take(4);
        case 0x0E: state_.foreground = OldStyleColour(cursor_.u32(), state_.foreground); return true;
        case 0x0F: state_.background = OldStyleColour(cursor_.u32(), state_.background); return true;
        case 0x11: return cursor_.take(info_.version == 1 ? 1 : 2);
        case 0x12: return readPixPat(state_.backgroundPattern);
        case 0x13: return readPixPat(state_.penPattern);
        case 0x14: return readPixPat(state_.fillPattern);
        case 0x1A: case 0x1B: {
            const uint32_t r = cursor_.u16(), g = cursor_.u16(), b = cursor_.u16();
            (op == 0x1A ? state_.foreground : state_.background) = RGBFrom48(r, g, b);
            return true;
        }
        case 0x1D: case 0x1F: return cursor_.take(6);
        case 0x20: {  // Line: from, to
            const Point from = readPoint();
            return line(from, readPoint());
        }
        case 0x21: return line(state_.penLocation, readPoint());  // LineFrom
        case 0x22: case 0x23: {  // ShortLine (from, then dh, dv), ShortLineFrom (dh, dv)
            const Point from = op == 0x22 ? readPoint() : state_.penLocation;
            Point to = from;
            to.h += static_cast<int8_t>(cursor_.u8());
            to.v += static_cast<int8_t>(cursor_.u8());
            return line(from, to);
        }
        case 0x28: return skipText(4);  // LongText: a point, then the text
        case 0x29: case 0x2A: return skipText(1);  // DHText, DVText
        case 0x2B: return skipText(2);  // DHDVText
        case 0xA1: return cursor_.take(2) && skipWithLength16();  // LongComment: kind, then sized data
        case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B: return bitImage(op);
        default: break;
        }
        if (op <= 0x19 || op == 0x1C || op == 0x1E) return true;  // 0x17 to 0x19, HiliteMode, DefHilite
        if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F)) return skipWithLength16();
        if (op >= 0x30 && op <= 0x6F) return rectShape(op);
        if (op >= 0x70 && op <= 0x8F) return recordShape(op);
        if ((op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF))
            return skipWithLength16();
        if (op >= 0xB0 && op <= 0xCF) return true;
        if (op >= 0xD0 && op <= 0xFE) return skipWithLength32();
        return false;
    }

    // CompressedQuickTime: its data's length, then within it the version, a 3 x 3
    // matrix (fixed point, rows a b u, c d v, tx ty w), the matte's size and
    // rectangle, the mode, the source rectangle, the accuracy, the mask's size, the
    // matte, the mask region, an image description (its size, the codec, ..., the
    // width and height, the compressed data's size at offset 44) and the compressed
    // data. JPEG is drawn, its source rectangle taken through the matrix's scale and
    // translation; another codec, or a matrix that turns or shears, is not drawn,
    // and the picture then does not draw.
    bool compressedQuickTime() {
        const uint32_t length = cursor_.u32();
        const size_t begin = cursor_.at();
        if (!cursor_.take(length)) return false;
        Cursor c(data_, begin + length, begin);
        c.take(2);
        int64_t matrix[9];
        for (int64_t& m : matrix) m = static_cast<int32_t>(c.u32());
        const uint32_t matteSize = c.u32();
        c.take(8 + 2);  // matte rectangle, mode
        const Rect source = c.rect();
        c.take(4);  // accuracy
        const uint32_t maskSize = c.u32();
        c.take(matteSize);
        const size_t maskAt = c.at();
        c.take(maskSize);
        const size_t description = c.at();
        const uint32_t descriptionSize = c.u32();
        const uint32_t codec = c.u32();
        c.take(36);
        const uint32_t dataSize = c.u32();
        if (!c.ok() || descriptionSize < 48) return false;
        Cursor compressed(data_, begin + length, description);
        if (!compressed.take(descriptionSize) || !compressed.bytes(dataSize)) return false;
        Region mask;
        if (maskSize > 0 && !Region::FromData(data_ + maskAt, maskSize, info_.frame, mask)) return false;
        if (!target_) return true;
        if (codec != 0x6A706567 || matrix[1] != 0 || matrix[3] != 0) return false;  // 'jpeg'
        const auto map = [](int64_t v, int64_t scale, int64_t offset) {
            return static_cast<int32_t>(std::clamp<int64_t>((v * scale + offset) >> 16, -32768, 32767));
        };
        Rect destination;
        destination.top = map(source.top, matrix[4], matrix[7]);
        destination.left = map(source.left, matrix[0], matrix[6]);
        destination.bottom = map(source.bottom, matrix[4], matrix[7]);
        destination.right = map(source.right, matrix[0], matrix[6]);
        DecodedJpeg jpeg;
        const uint64_t most = std::min<uint64_t>(kMaxPicturePixels, workLeft_);
        if (!DecodeJpeg(data_ + description + descriptionSize, dataSize, static_cast<size_t>(most), jpeg)) return false;
        if (!spend(static_cast<uint64_t>(jpeg.width) * static_cast<uint64_t>(jpeg.height))) return false;
        justCompressed_ = true;
        compressedDestination_ = destination;
        return drawRGB(jpeg, source, destination, maskSize > 0 ? &mask : nullptr);
    }

    // Draws the source rectangle of decoded RGB pixels into the destination, as
    // drawImage does.
    bool drawRGB(const DecodedJpeg& image, const Rect& source, const Rect& destination, const Region* mask) {
        const Rect area = Intersect(destination, target_->frame);
        if (area.empty() || source.empty()) return true;
        Region drawn = Region::FromRect(area).intersect(state_.clip);
        if (mask) drawn = drawn.intersect(*mask);
        const int64_t srcW = int64_t{source.right} - source.left, srcH = int64_t{source.bottom} - source.top;
        const int64_t dstW = int64_t{destination.right} - destination.left;
        const int64_t dstH = int64_t{destination.bottom} - destination.top;
        if (!spend(static_cast<uint64_t>(area.bottom - area.top) * static_cast<uint64_t>(area.right - area.left) +
                   drawn.rects().size()))
            return false;
        for (const Rect& r : drawn.rects())
            for (int32_t y = r.top; y < r.bottom; ++y) {
                const int64_t sy = source.top + (int64_t{y} - destination.top) * srcH / dstH;
                if (sy < 0 || sy >= image.height) continue;
                uint32_t* out = target_->pixels + static_cast<size_t>(y - target_->frame.top) * target_->rowWords;
                for (int32_t x = r.left; x < r.right; ++x) {
                    const int64_t sx = source.left + (int64_t{x} - destination.left) * srcW / dstW;
                    if (sx < 0 || sx >= image.width) continue;
                    const uint8_t* rgb = image.rgb.data() + 3 * (static_cast<size_t>(sy) * static_cast<size_t>(image.width) + static_cast<size_t>(sx));
                    out[x - target_->frame.left] = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
                }
            }
        return true;
    }

    // The eight colours of the old colour model, by their numbers; others keep the
    // colour as it was.
    static uint32_t OldStyleColour(uint32_t number, uint32_t was) {
        switch (number) {
        case 33: return 0x000000;   // black
        case 30: return 0xFFFFFF;   // white
        case 205: return 0xDD0806;  // red
        case 341: return 0x1FB714;  // green
        case 409: return 0x0000D4;  // blue
        case 273: return 0x02ABEA;  // cyan
        case 137: return 0xF20884;  // magenta
        case 69: return 0xFCF305;   // yellow
        default: return was;
        }
    }

    // A pixel pattern: its type, the old-style pattern, then for a colour pattern
    // its pixel map, colour table and pixel data, for a dither pattern one colour.
    // The old-style pattern stands for the pattern here.
    bool readPixPat(Pattern& pattern) {
        const uint32_t type = cursor_.u16();
        pattern = readPattern();
        if (type == 2) return cursor_.take(6);
        if (type != 1) return cursor_.ok();
        Image image;
        image.rowBytes = cursor_.u16() & 0x3FFF;
        image.pixmap = true;
        return readPixMap(image) && readColourTable(image) && readRows(image);
    }

    // The part of a pixel map after its row bytes: bounds, version, packing,
    // resolution, pixel type and size, components, plane bytes, table and reserve.
    bool readPixMap(Image& image) {
        image.bounds = cursor_.rect();
        cursor_.u16();
        image.packType = cursor_.u16();
        cursor_.take(4 + 8 + 2);  // packSize, hRes, vRes, pixelType
        image.pixelSize = cursor_.u16();
        image.cmpCount = cursor_.u16();
        cursor_.take(2 + 4 + 4 + 4);  // cmpSize, planeBytes, pmTable, pmReserved
        if (!cursor_.ok()) return false;
        if (image.direct) {
            if (image.pixelSize != 16 && image.pixelSize != 32) return false;
            if (image.packType == 0) image.packType = image.pixelSize == 16 ? 3 : 4;
            const bool fits = image.pixelSize == 16 ? image.packType == 1 || image.packType == 3
                                                    : image.packType >= 1 && image.packType <= 4 && image.packType != 3;
            if (!fits) return false;
            if (image.pixelSize == 32 && image.packType == 4 && image.cmpCount != 3 && image.cmpCount != 4) return false;
            return true;
        }
        image.packType = 0;  // indexed rows are always PackBits above 7 bytes
        return image.pixelSize == 1 || image.pixelSize == 2 || image.pixelSize == 4 || image.pixelSize == 8;
    }

    // A colour table: seed, flags, the number of entries less one, then each entry's
    // value and 16-bit red, green and blue. A device table (flag 0x8000) takes its
    // entries in order and ignores the values.
    bool readColourTable(Image& image) {
        cursor_.take(4);
        const bool device = (cursor_.u16() & 0x8000) != 0;
        const int64_t entries = static_cast<int64_t>(cursor_.s16()) + 1;
        if (!cursor_.ok() || entries < 0) return false;
        image.colours.assign(size_t{1} << image.pixelSize, 0);
        for (int64_t i = 0; i < entries; ++i) {
            const uint32_t value = cursor_.u16();
            const uint32_t r = cursor_.u16(), g = cursor_.u16(), b = cursor_.u16();
            if (!cursor_.ok()) return false;
            const uint64_t index = device ? static_cast<uint64_t>(i) : value;
            if (index < image.colours.size()) image.colours[index] = RGBFrom48(r, g, b);
        }
        return true;
    }

    // Checks the rows' data and steps past it, keeping where it starts.
    bool readRows(Image& image) {
        const int64_t width = image.width(), height = image.height();
        if (width < 0 || height < 0) return false;
        if (uint64_t{image.rowBytes} * 8 < static_cast<uint64_t>(width) * image.pixelSize) return false;
        image.dataStart = cursor_.at();
        if (image.unpacked()) return cursor_.take(uint64_t{image.rowBytes} * static_cast<uint64_t>(height));
        if (image.withoutPad()) return cursor_.take(image.rowLength() * static_cast<uint64_t>(height));
        for (int64_t row = 0; row < height; ++row) {
            const uint32_t count = image.rowBytes > 250 ? cursor_.u16() : cursor_.u8();
            if (!cursor_.take(count)) return false;
        }
        return true;
    }

    // BitsRect, BitsRgn, PackBitsRect, PackBitsRgn, DirectBitsRect, DirectBitsRgn:
    // the bitmap or pixel map, source and destination rectangles, transfer mode,
    // the mask region for the *Rgn forms, then the rows.
    bool bitImage(uint32_t op) {
        Image image;
        image.direct = op == 0x9A || op == 0x9B;
        if (image.direct) cursor_.take(4);  // the base address, unused
        const uint32_t rowBytes = cursor_.u16();
        image.pixmap = image.direct || (rowBytes & 0x8000) != 0;
        image.rowBytes = rowBytes & 0x3FFF;
        if (image.pixmap) {
            if (!readPixMap(image)) return false;
            if (!image.direct && !readColourTable(image)) return false;
        } else {
            image.bounds = cursor_.rect();
        }
        const Rect source = cursor_.rect();
        const Rect destination = cursor_.rect();
        const uint32_t mode = cursor_.u16();
        Region mask;
        const bool masked = (op & 1) != 0;
        if (masked && !readRegion(mask)) return false;
        if (!cursor_.ok() || !readRows(image)) return false;
        // A bit image right after a compressed image, drawn to the same place, is the
        // stand-in such pictures carry for readers without the codec (ImageMagick
        // writes one, all black): the image already drawn there stays.
        if (afterCompressed_ && destination == compressedDestination_) return true;
        return !target_ || drawImage(image, source, destination, mode, masked ? &mask : nullptr);
    }

    // One row of an image as colours 0x00RRGGBB, width of them.
    void rowColours(const Image& image, const uint8_t* row, std::vector<uint32_t>& out) const {
        const size_t width = static_cast<size_t>(image.width());
        if (image.direct && image.pixelSize == 16) {
            for (size_t x = 0; x < width; ++x) {
                const uint32_t v = uint32_t{row[2 * x]} << 8 | row[2 * x + 1];
                const uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
                out[x] = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
            }
        } else if (image.direct) {
            if (image.withoutPad()) {
                for (size_t x = 0; x < width; ++x)
                    out[x] = uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
            } else if (!image.unpacked()) {  // planes: alpha first when there are four
                const uint8_t* red = row + (image.cmpCount == 4 ? width : 0);
                for (size_t x = 0; x < width; ++x)
                    out[x] = uint32_t{red[x]} << 16 | uint32_t{red[width + x]} << 8 | red[2 * width + x];
            } else {
                for (size_t x = 0; x < width; ++x)
                    out[x] = uint32_t{row[4 * x + 1]} << 16 | uint32_t{row[4 * x + 2]} << 8 | row[4 * x + 3];
            }
        } else {
            const uint32_t bits = image.pixelSize, perByte = 8 / bits, mask = (1u << bits) - 1;
            for (size_t x = 0; x < width; ++x) {
                const uint32_t shift = 8 - bits * (static_cast<uint32_t>(x % perByte) + 1);
                out[x] = image.colours[row[x / perByte] >> shift & mask];
            }
        }
    }

    // How a bit of an old-style bitmap changes a pixel in the source modes srcOr,
    // srcXor, srcBic and their notSrc forms (srcCopy and notSrcCopy set every pixel):
    // the bits that count are the set ones, or the clear ones for notSrc*; srcOr
    // paints them in the foreground colour, srcBic in the background colour, srcXor
    // inverts them.
    uint32_t bitmapPixel(uint32_t mode, uint32_t bit, uint32_t was) const {
        const bool inverted = mode >= 4;
        const bool counts = (bit != 0) != inverted;
        switch (mode & 3) {
        case 0: return counts ? state_.foreground : state_.background;
        case 1: return counts ? state_.foreground : was;
        case 2: return counts ? ~was & 0xFFFFFF : was;
        default: return counts ? state_.background : was;
        }
    }

    // Draws the source rectangle of the image into the destination rectangle, each
    // destination pixel taking the source pixel its position scales to, within the
    // frame, the clip and the mask region if there is one. Pixel maps are drawn as
    // srcCopy; old-style bitmaps in the eight source modes, any other mode as srcCopy.
    bool drawImage(Image& image, const Rect& source, const Rect& destination, uint32_t mode, const Region* mask) {
        const bool bitwise = !image.pixmap;
        if (bitwise) {
            image.colours = {0, 1};
            if (mode > 7) mode = 0;
        }
        const Rect area = Intersect(destination, target_->frame);
        if (area.empty() || source.empty() || image.width() == 0 || image.height() == 0) return true;
        Region drawn = Region::FromRect(area).intersect(state_.clip);
        if (mask) drawn = drawn.intersect(*mask);
        const int64_t srcW = int64_t{source.right} - source.left, srcH = int64_t{source.bottom} - source.top;
        const int64_t dstW = int64_t{destination.right} - destination.left;
        const int64_t dstH = int64_t{destination.bottom} - destination.top;
        const uint64_t rowLength = image.rowLength();
        if (!spend(static_cast<uint64_t>(area.bottom - area.top) * static_cast<uint64_t>(area.right - area.left) +
                   drawn.rects().size()))
            return false;

        // The column of the image each destination column takes, or -1 outside it.
        std::vector<int64_t> columns(static_cast<size_t>(area.right - area.left));
        for (int32_t x = area.left; x < area.right; ++x) {
            const int64_t sx = source.left + (int64_t{x} - destination.left) * srcW / dstW - image.bounds.left;
            columns[static_cast<size_t>(x - area.left)] = sx >= 0 && sx < image.width() ? sx : -1;
        }
        std::vector<uint8_t> unpacked(static_cast<size_t>(rowLength));
        std::vector<uint32_t> colours(static_cast<size_t>(image.width()));
        Cursor rows(data_, size_, image.dataStart);
        int64_t decoded = -1;  // the row in colours
        // The next row of the image into colours, each row unpacked in turn.
        const auto nextRow = [&]() {
            ++decoded;
            if (!spend(1 + rowLength)) return false;
            if (image.unpacked()) {
                if (const uint8_t* row = rows.bytes(image.rowBytes)) std::copy(row, row + image.rowBytes, unpacked.begin());
            } else if (image.withoutPad()) {
                if (const uint8_t* row = rows.bytes(rowLength)) std::copy(row, row + rowLength, unpacked.begin());
            } else {
                const uint32_t count = image.rowBytes > 250 ? rows.u16() : rows.u8();
                const uint8_t* row = rows.bytes(count);
                std::fill(unpacked.begin(), unpacked.end(), 0);
                if (row) UnpackBits(row, count, image.packType == 3 ? 2 : 1, unpacked.data(), unpacked.size());
            }
            return true;
        };
        // Band by band (rectangles of equal top and bottom), rows top to bottom.
        const std::vector<Rect>& rects = drawn.rects();
        for (size_t band = 0, end = 0; band < rects.size(); band = end) {
            end = band;
            while (end < rects.size() && rects[end].top == rects[band].top) ++end;
            for (int32_t y = rects[band].top; y < rects[band].bottom; ++y) {
                const int64_t sy = source.top + (int64_t{y} - destination.top) * srcH / dstH - image.bounds.top;
                if (sy < 0 || sy >= image.height()) continue;
                if (decoded < sy) {
                    while (decoded < sy)
                        if (!nextRow()) return false;
                    rowColours(image, unpacked.data(), colours);
                }
                uint32_t* out = target_->pixels + static_cast<size_t>(y - target_->frame.top) * target_->rowWords;
                for (size_t r = band; r < end; ++r)
                    for (int32_t x = rects[r].left; x < rects[r].right; ++x) {
                        const int64_t column = columns[static_cast<size_t>(x - area.left)];
                        if (column < 0) continue;
                        uint32_t& pixel = out[x - target_->frame.left];
                        const uint32_t colour = colours[static_cast<size_t>(column)];
                        pixel = bitwise ? bitmapPixel(mode, colour, pixel) : colour;
                    }
            }
        }
        return true;
    }

    Cursor cursor_;
    const uint8_t* data_;
    size_t size_;
    const PictureInfo& info_;
    Canvas* target_;
    uint64_t workLeft_;
    DrawState state_;
    Rect lastRect_;
    std::vector<Point> lastPolygon_;
    Region lastRegion_;
    bool justCompressed_ = false;   // the opcode just read drew a compressed image
    bool afterCompressed_ = false;  // the opcode being read follows one
    Rect compressedDestination_;
};

// The picture at start: size word, frame, version opcode, and for version 2 the
// header opcode, whose extended form gives the frame at the picture's own
// resolution.
bool ReadPictureAt(const uint8_t* data, size_t size, size_t start, PictureInfo& info) {
    Cursor c(data, size, start);
    c.u16();
    info.start = start;
    info.frame = c.rect();
    const uint32_t versionOp = c.u16();
    if (!c.ok()) return false;
    if (versionOp == 0x1101) {
        info.version = 1;
    } else if (versionOp == 0x0011 && c.u16() == 0x02FF) {
        info.version = 2;
        if (c.u16() == kHeaderOp && c.s16() == -2) {
            c.take(2 + 4 + 4);  // reserved, horizontal and vertical resolution
            const Rect native = c.rect();
            if (c.ok() && !native.empty()) info.frame = native;
        }
    } else {
        return false;
    }
    if (info.frame.empty()) return false;
    const uint64_t pixels = static_cast<uint64_t>(info.width()) * static_cast<uint64_t>(info.height());
    if (pixels > kMaxPicturePixels) return false;
    return Walker(data, size, info, nullptr, 0).run();
}

}  // namespace

bool ReadPicture(const uint8_t* data, size_t size, PictureInfo& info) {
    if (!data) return false;
    PictureInfo found;
    if (!ReadPictureAt(data, size, 0, found) && !ReadPictureAt(data, size, kFileHeaderBytes, found)) return false;
    info = found;
    return true;
}

bool DrawPicture(const uint8_t* data, size_t size, const PictureInfo& info, uint32_t* pixels, size_t rowWords) {
    const uint64_t framePixels = static_cast<uint64_t>(info.width()) * static_cast<uint64_t>(info.height());
    for (int32_t y = 0; y < info.height(); ++y) std::fill_n(pixels + static_cast<size_t>(y) * rowWords, info.width(), kWhite);
    Canvas canvas;
    canvas.pixels = pixels;
    canvas.rowWords = rowWords;
    canvas.frame = info.frame;
    // Work is counted in pixels drawn and bytes unpacked: a few times the frame's
    // pixels, and a floor for small frames.
    const uint64_t workAllowed = 4 * framePixels + (uint64_t{1} << 22);
    return Walker(data, size, info, &canvas, workAllowed).run();
}

}  // namespace quickdraw
