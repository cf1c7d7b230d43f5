// The QuickDraw picture decoder: pictures written by the test (versions, headers,
// frames, every opcode's length, each kind of bit image, hostile data), the import
// without QuickTime through the plugin's own handles, and pictures made by
// encoders no one here wrote (netpbm, ImageMagick, GraphicsMagick) at build time,
// compared with ImageMagick's own decoding of the same files.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "sources/library_search.h"
#include "interface/packed_bitmap.h"
#include "sources/quickdraw_import.h"
#include "sources/quickdraw_picture.h"
#include "sources/quicktime.h"
#include "tests/support.h"

namespace {

using quickdraw::PictureInfo;
using subhost::Ref;

// Files the build writes beside this program (defined with the encoders' tests).
std::string FixtureFolder();
// These two are declared ahead because the JPEG test calls them before their definitions near the
// end. An unnamed namespace opened again in the same source is the same namespace, so declaration
// and definition meet.
std::string FileBytes(const std::string& path);
bool ReadPlainPPM(const std::string& path, int& width, int& height, std::vector<uint32_t>& colours);

// ---- Writing pictures ----------------------------------------------------------

struct R {
    // The order is the one a picture stores, top before left, so {30, 40, 32, 43} is 2 rows by 3
    // columns. Bottom and right are exclusive, and nothing here stops a rectangle from being empty
    // or upside down, which the malformed cases use.
    int top, left, bottom, right;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Big-endian fields appended to a string of bytes.
struct Out {
    // The bytes written so far; callers read it directly and patch single bytes in it when a size
    // or a mode is known only later.
    std::string s;
    // Keeps the low 8 bits only, so the wider writers can pass a value shifted but not masked.
    // Returning the object lets fields be chained in the order they are stored.
    Out& u8(uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Out& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Out& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    // Negative coordinates come out in two's complement because the conversion to unsigned wraps:
    // -7 becomes 0xFFFFFFF9, of which the bytes FF F9 are written.
    Out& rect(R r) { return u16(r.top).u16(r.left).u16(r.bottom).u16(r.right); }
    // Appends the bytes with neither a length nor padding; whoever builds an opcode adds its own
    // count and keeps the words aligned.
    Out& raw(const std::string& bytes) {
        s += bytes;
        return *this;
    }
};

// PackBits, as QuickDraw's PackBits writes it: runs of three or more equal items
// repeated, the rest as they are, at most 128 items a group. Items are bytes, or
// words for pack type 3.
std::string PackBits(const std::string& row, size_t item = 1) {
    std::string out;
    // The length is counted in whole items, so a row must be a multiple of the item size or its
    // tail is dropped.
    const size_t items = row.size() / item;
    auto at = [&](size_t i) { return row.substr(i * item, item); };
    size_t i = 0;
    while (i < items) {
        // Counts the equal items starting here, up to the 128 that one group can repeat; a longer
        // run continues in the next group.
        size_t run = 1;
        while (i + run < items && run < 128 && at(i + run) == at(i)) ++run;
        if (run >= 3) {
            // A repeat group starts with 257 less its length: 3 items give 254 and 128 items give
            // 129. The value 128 is therefore not produced, and literal groups stay at 127 or
            // below.
            out.push_back(static_cast<char>(257 - run));
            out += at(i);
            i += run;
            continue;
        }
        // Collects items until 128 are held or three equal ones lie ahead. For the bytes A A B B B
        // the literal stops at 2, giving the header 1 and A A, and the next turn writes 254 and B.
        size_t literal = 0;
        while (i + literal < items && literal < 128) {
            size_t ahead = 1;
            while (i + literal + ahead < items && ahead < 3 && at(i + literal + ahead) == at(i + literal)) ++ahead;
            // Leaves the run to the outer loop, which writes it as a repeat. This cannot happen on
            // the first item, since a run of three there was already taken above, so the literal
            // holds at least one item.
            if (ahead >= 3) break;
            ++literal;
        }
        // The header of a literal group is its length less one, 0 to 127. With a length of zero it
        // would turn into 255, a repeat header, which is why the loop above must take at least one
        // item.
        out.push_back(static_cast<char>(literal - 1));
        out += row.substr(i * item, literal * item);
        i += literal;
    }
    return out;
}

// Rows of pixel data as a picture stores them: as they are below 8 row bytes or
// when asked, else each packed behind its byte count (a word above 250 row bytes).
std::string Rows(const std::vector<std::string>& rows, uint32_t rowBytes, bool unpacked, size_t item = 1) {
    std::string out;
    for (const std::string& row : rows) {
        // The decision rests on the row bytes declared in the picture, not on the length of the
        // row passed in. The two differ by design for pack types 2 and 4, whose rows leave out the
        // pad byte.
        if (unpacked || rowBytes < 8) {
            out += row;
            continue;
        }
        const std::string packed = PackBits(row, item);
        Out count;
        // A byte is enough up to 250 row bytes: the worst case of 250 literal bytes needs two
        // group headers, 252 in all. The 280 row bytes of a 70 pixel row at 32 bits take the word.
        if (rowBytes > 250) count.u16(static_cast<uint32_t>(packed.size())); else count.u8(static_cast<uint32_t>(packed.size()));
        out += count.s + packed;
    }
    return out;
}

// The part of a pixel map after its row bytes.
Out PixMap(R bounds, uint32_t packType, uint32_t pixelSize, uint32_t cmpCount) {
    Out o;
    // The resolutions are 72 dpi in 16.16 fixed point, 0x48 being 72. Above 8 bits the pixel type
    // is 16, which marks direct colour; indexed maps have 0.
    o.rect(bounds).u16(0).u16(packType).u32(0).u32(0x480000).u32(0x480000).u16(pixelSize > 8 ? 16 : 0).u16(pixelSize);
    // With these fields the part comes to 44 bytes, a length that the mask region test counts on
    // when it works out where the region lies.
    o.u16(cmpCount).u16(pixelSize > 8 ? 8 : pixelSize).u32(0).u32(0).u32(0);
    return o;
}

// A rectangular region record.
std::string RectRegion(R r) { return Out().u16(10).rect(r).s; }

// A picture of colours (top row first, 0x00RRGGBB) as a DirectBitsRect at 16 or
// 32 bits with the pack type and component count given.
std::string DirectBits(R bounds, R src, R dst, const std::vector<uint32_t>& colours, uint32_t pixelSize,
                       uint32_t packType, uint32_t cmpCount = 3, bool withRegion = false) {
    const int w = bounds.width();
    // At 16 and 32 bits this is the exact row length, already even: 9 pixels give 18 or 36. It is
    // declared in the picture even when fewer bytes per row are stored.
    const uint32_t rowBytes = static_cast<uint32_t>(w) * pixelSize / 8;
    std::vector<std::string> rows;
    for (int y = 0; y < bounds.height(); ++y) {
        Out row;
        const uint32_t* c = colours.data() + static_cast<size_t>(y) * w;
        if (pixelSize == 16) {
            // The top five bits of each channel are kept, red highest. For 0x123456 they are 2, 6
            // and 10, which make 2 * 1024 + 6 * 32 + 10 = 2250, or 0x08CA.
            for (int x = 0; x < w; ++x) row.u16((c[x] >> 19 & 31) << 10 | (c[x] >> 11 & 31) << 5 | (c[x] >> 3 & 31));
        } else if (packType == 2 && rowBytes >= 8) {
            // Three bytes a pixel are stored while the declared row bytes still count four. Under
            // 8 row bytes the branch is not taken and the pixels keep all four.
            for (int x = 0; x < w; ++x) row.u8(c[x] >> 16).u8(c[x] >> 8).u8(c[x]);
        } else if ((packType == 4 || packType == 0) && rowBytes >= 8) {
            // A fourth component is stored as a plane of its own ahead of red. Its value is not
            // zero, so a decoder that mistook it for red, or let it into the result, would fail
            // the comparison.
            if (cmpCount == 4) for (int x = 0; x < w; ++x) row.u8(0x80);
            // Each row holds all its reds, then its greens, then its blues. PackBits then works
            // over the planes joined together, and a group may cross from one into the next.
            for (int shift : {16, 8, 0})
                for (int x = 0; x < w; ++x) row.u8(c[x] >> shift);
        } else {
            // The pad byte is filled with 0x5A. Expected colours have zero there, so a decoder
            // that passed the byte through would be noticed.
            for (int x = 0; x < w; ++x) row.u32(c[x] | 0x5A000000u);
        }
        rows.push_back(row.s);
    }
    Out o;
    // The high bit of the row bytes word says that a pixel map follows, not a plain bitmap. The
    // long word 0xFF before it takes the place of the base address that only the direct opcodes
    // carry.
    o.u16(withRegion ? 0x9B : 0x9A).u32(0xFF).u16(0x8000 | rowBytes).raw(PixMap(bounds, packType, pixelSize, cmpCount).s);
    o.rect(src).rect(dst).u16(0);
    // The mask region stands between the transfer mode and the pixel data. It equals the
    // destination here, so it hides nothing, and a test that needs another shape replaces these 10
    // bytes.
    if (withRegion) o.raw(RectRegion(dst));
    const bool unpacked = packType == 1 || packType == 2;
    // At 16 bits the runs are counted in words, so that a repeated pixel such as 08 CA 08 CA 08 CA
    // is packed as one item three times; bytes would show no run in it.
    o.raw(Rows(rows, rowBytes, unpacked, pixelSize == 16 ? 2 : 1));
    return o.s;
}

// An indexed pixel map (PackBitsRect, or BitsRect below 8 row bytes) of values,
// with a colour table giving each value its colour; a device table lists the
// colours in order without values.
std::string IndexedBits(R bounds, R dst, const std::vector<uint32_t>& values, uint32_t bits,
                        const std::vector<uint32_t>& table, bool device = false, bool withRegion = false) {
    const int w = bounds.width();
    // Rows are rounded up to whole words. 13 pixels at 2 bits are 26 bits, so 4 bytes, and 9
    // pixels at 8 bits take 10 bytes, the last one padding.
    const uint32_t rowBytes = (static_cast<uint32_t>(w) * bits + 15) / 16 * 2;
    std::vector<std::string> rows;
    for (int y = 0; y < bounds.height(); ++y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            const uint32_t bit = static_cast<uint32_t>(x) * bits;
            // Pixels fill a byte from its high bits down. The sixth pixel at 2 bits starts at bit
            // 10, so it lands in byte 1 shifted left by 8 - 2 - 2 = 4. Values must fit in the
            // given bits, or they would spill into the neighbour on the left.
            row[bit / 8] = static_cast<char>(row[bit / 8] | values[static_cast<size_t>(y) * w + x] << (8 - bits - bit % 8));
        }
        rows.push_back(row);
    }
    Out o;
    // 0x90 holds unpacked rows and 0x98 packed ones; adding one gives the form with a mask region.
    // The opcode must agree with the choice Rows makes, which turns on the same limit of 8 row
    // bytes.
    o.u16((rowBytes < 8 ? 0x90 : 0x98) | (withRegion ? 1 : 0)).u16(0x8000 | rowBytes).raw(PixMap(bounds, 0, bits, 1).s);
    // The last word is the number of entries less one, so the table passed in must not be empty.
    o.u32(0).u16(device ? 0x8000 : 0).u16(static_cast<uint32_t>(table.size()) - 1);
    // Values listed from the last, to show that the value, not the place, counts.
    for (size_t i = 0; i < table.size(); ++i) {
        const size_t entry = device ? i : table.size() - 1 - i;
        const uint32_t c = table[entry];
        // Multiplying by 257 repeats the byte in both halves of the 16-bit channel, 0x80 becoming
        // 0x8080, so the high byte gives back the exact colour.
        o.u16(device ? 0 : static_cast<uint32_t>(entry)).u16((c >> 16 & 0xFF) * 257).u16((c >> 8 & 0xFF) * 257).u16((c & 0xFF) * 257);
    }
    o.rect(bounds).rect(dst).u16(0);
    if (withRegion) o.raw(RectRegion(dst));
    o.raw(Rows(rows, rowBytes, false));
    return o.s;
}

// An old-style bitmap (BitsRect or PackBitsRect without a pixel map) of 0s and 1s.
std::string OldBitmap(R bounds, R dst, const std::vector<uint32_t>& bits) {
    const int w = bounds.width();
    // One bit a pixel, rounded up to whole words: 13 pixels take 2 bytes and are stored as they
    // are, 70 take 10 and are packed.
    const uint32_t rowBytes = (static_cast<uint32_t>(w) + 15) / 16 * 2;
    std::vector<std::string> rows;
    for (int y = 0; y < bounds.height(); ++y) {
        std::string row(rowBytes, '\0');
        // The leftmost pixel is the highest bit of its byte, so pixel 10 sets 0x20 in byte 1.
        for (int x = 0; x < w; ++x)
            if (bits[static_cast<size_t>(y) * w + x]) row[x / 8] = static_cast<char>(row[x / 8] | 0x80 >> (x % 8));
        rows.push_back(row);
    }
    Out o;
    // The row bytes go out without their high bit, which makes this a plain bitmap with neither
    // pixel map nor colour table. The three rectangles put the mode word at byte 28, where the
    // source mode test overwrites it.
    o.u16(rowBytes < 8 ? 0x90 : 0x98).u16(rowBytes).rect(bounds).rect(bounds).rect(dst).u16(0);
    o.raw(Rows(rows, rowBytes, false));
    return o.s;
}

// Selects the header Picture writes; Extended is version 2 with a header that gives a resolution
// and a rectangle of the picture's own.
enum class Version { One, Two, Extended };

// A whole picture: size word, frame, version and (for version 2) header, the
// opcodes, OpEndPic. Version 1 opcodes are one byte: ops written as words are
// turned into bytes by the caller.
std::string Picture(R frame, const std::string& ops, Version version = Version::Two, R native = {0, 0, 0, 0}) {
    Out o;
    // The size word is left at zero in every picture built here, so the decoder has to find the
    // end from the opcodes and the length of the data.
    o.u16(0).rect(frame);
    if (version == Version::One) {
        o.u8(0x11).u8(0x01).raw(ops).u8(0xFF);
        return o.s;
    }
    // After the version opcode and its 0x02FF comes the header opcode, which has 24 bytes of data
    // in both forms below. Size word, frame, version and header thus make 40 bytes before the
    // first opcode, which the truncation test relies on.
    o.u16(0x0011).u16(0x02FF).u16(0x0C00);
    if (version == Version::Extended)
        o.u16(0xFFFE).u16(0).u32(0x480000).u32(0x480000).rect(native).u32(0);
    else {
        o.u32(0xFFFFFFFF);
        // The plain header repeats the frame in 16.16 fixed point, and in the order left, top,
        // right, bottom, unlike the rectangles elsewhere.
        for (int v : {frame.left, frame.top, frame.right, frame.bottom}) o.u32(static_cast<uint32_t>(v) << 16);
        o.u32(0);
    }
    o.raw(ops);
    // Version 2 opcodes start on even offsets. The 40 bytes before them are even, so padding is
    // needed only when the opcodes themselves have an odd length. Version 1 has no such rule and
    // returned earlier.
    if (o.s.size() % 2) o.u8(0);
    o.u16(0x00FF);
    return o.s;
}

// Colours of a small test pattern, distinct in every channel.
std::vector<uint32_t> Pattern(int w, int h, uint32_t seed = 1) {
    std::vector<uint32_t> c;
    // The list runs row by row from the top, with pixel (x, y) at y * w + x. With seed 1 the first
    // colour has red 71, green 1 and blue 13, which is 0x47010D.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.push_back(((x * 37 + y * 11 + seed * 71) % 256) << 16 | ((x * 5 + y * 53 + seed) % 256) << 8 | ((x * y * 3 + seed * 13) % 256));
    return c;
}
// The same colours at 5 bits a channel, as a 16-bit pixel keeps them and expands them again.
std::vector<uint32_t> To555(std::vector<uint32_t> c) {
    for (uint32_t& v : c) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            const uint32_t five = v >> (shift + 3) & 31;
            // The upper bits of the five are repeated below them, so 31 becomes 255 and 0 stays 0.
            // The colour 0x123456 has the fives 2, 6 and 10 and comes back as 0x103152.
            out |= (five << 3 | five >> 2) << shift;
        }
        v = out;
    }
    return c;
}

// The two results are kept apart because a picture can be well formed and still not be drawn, as
// with an unknown codec or too much work. If reading fails, the pixels stay empty.
struct Decoded {
    bool read = false, drawn = false;
    PictureInfo info;
    std::vector<uint32_t> pixels;
};
Decoded Decode(const std::string& bytes) {
    Decoded d;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    d.read = quickdraw::ReadPicture(data, bytes.size(), d.info);
    if (!d.read) return d;
    // The buffer starts with a value no expected colour has, its top byte being set, so a pixel
    // the decoder leaves untouched fails the comparison, white background included.
    d.pixels.assign(static_cast<size_t>(d.info.width()) * d.info.height(), 0xDEADBEEF);
    // The drawing call gets the information the reading call filled in, so reading has to come
    // first and succeed. The last argument is the distance between rows, counted in pixels.
    d.drawn = quickdraw::DrawPicture(data, bytes.size(), d.info, d.pixels.data(), static_cast<size_t>(d.info.width()));
    return d;
}

// What a picture of frame f with the given colours drawn into r (within f) looks
// like: white elsewhere.
std::vector<uint32_t> Placed(R f, R r, const std::vector<uint32_t>& colours) {
    // The colours are laid out by the rectangle's own width, not the frame's, and the rectangle
    // must lie within the frame, as nothing is clipped here.
    std::vector<uint32_t> out(static_cast<size_t>(f.width()) * f.height(), 0xFFFFFF);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out[static_cast<size_t>(y - f.top) * f.width() + (x - f.left)] = colours[static_cast<size_t>(y - r.top) * r.width() + (x - r.left)];
    return out;
}

// ---- Versions, headers and frames ---------------------------------------------

TEST(QuickDrawPicture, VersionsHeadersAndFramesOfAnyOrigin) {
    const std::vector<uint32_t> colours = Pattern(3, 2);
    struct Case {
        const char* what;
        R frame;
        Version version;
        bool fileHeader;
    };
    const Case cases[] = {
        {"version 2", {0, 0, 2, 3}, Version::Two, false},
        {"version 2 behind a file's header", {0, 0, 2, 3}, Version::Two, true},
        {"extended version 2", {0, 0, 2, 3}, Version::Extended, false},
        {"extended version 2 behind a file's header", {0, 0, 2, 3}, Version::Extended, true},
        {"a frame at (40, 30)", {30, 40, 32, 43}, Version::Two, false},
        {"a frame at negative coordinates", {-7, -200, -5, -197}, Version::Two, true},
        {"version 1", {5, -3, 7, 0}, Version::One, false},
        {"version 1 behind a file's header", {5, -3, 7, 0}, Version::One, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A version 1 picture holds an old-style bitmap: two colours.
        const std::vector<uint32_t> bits = {1, 0, 1, 0, 0, 1};
        // Dropping the first character turns the opcode word 00 90 into the single byte 90 that
        // version 1 uses; the data after it is the same in both versions.
        const std::string image = c.version == Version::One
                                      ? OldBitmap(c.frame, c.frame, bits).substr(1)  // the opcode as one byte
                                      : DirectBits(c.frame, c.frame, c.frame, colours, 32, 1);
        // The last argument matters only to the extended header. Being equal to the frame, it
        // leaves the size at 3 by 2 there too.
        std::string bytes = Picture(c.frame, image, c.version, c.frame);
        // The header is filled with a byte other than zero, so recognising it cannot depend on its
        // being blank. The reported start must then be 512, and 0 without a header.
        if (c.fileHeader) bytes = std::string(512, '\x7F') + bytes;
        const Decoded d = Decode(bytes);
        ASSERT_TRUE(d.read);
        ASSERT_TRUE(d.drawn);
        EXPECT_EQ(d.info.start, c.fileHeader ? 512u : 0u);
        EXPECT_EQ(d.info.width(), 3);
        EXPECT_EQ(d.info.height(), 2);
        std::vector<uint32_t> expected = colours;
        // In the old bitmap a set bit is black and a clear one white, since no colour opcode comes
        // before it.
        if (c.version == Version::One)
            for (size_t i = 0; i < bits.size(); ++i) expected[i] = bits[i] ? 0x000000 : 0xFFFFFF;
        EXPECT_EQ(d.pixels, expected);
    }
}

TEST(QuickDrawPicture, ExtendedVersionTwoDrawsAtItsOwnResolution) {
    // 72 dpi frame of 2 x 1, the picture's own coordinates 4 x 2: drawn at 4 x 2.
    const R native{0, 0, 2, 4};
    const std::vector<uint32_t> colours = Pattern(4, 2);
    // The image is placed in the picture's own coordinates, not in those of the frame. Taking the
    // size from the frame would give 2 by 1 and lose three quarters of the pixels.
    const Decoded d = Decode(Picture({0, 0, 1, 2}, DirectBits(native, native, native, colours, 32, 1), Version::Extended, native));
    ASSERT_TRUE(d.drawn);
    EXPECT_EQ(d.info.width(), 4);
    EXPECT_EQ(d.pixels, colours);
}

TEST(QuickDrawPicture, PicturesStartWhiteAndDrawOnlyInsideTheirFrame) {
    const R frame{10, 20, 14, 26};
    const std::vector<uint32_t> colours = Pattern(4, 3);
    // Half of the image hangs over the frame's right and bottom edges.
    const R dst{12, 24, 15, 28};
    // The image covers rows 12 to 14 and columns 24 to 27, but the frame ends before row 14 and
    // column 26. Only its upper left 2 by 2 pixels may appear.
    const Decoded d = Decode(Picture(frame, DirectBits({0, 0, 3, 4}, {0, 0, 3, 4}, dst, colours, 32, 1)));
    ASSERT_TRUE(d.drawn);
    std::vector<uint32_t> expected(24, 0xFFFFFF);
    // Frame rows are 6 wide and image rows 4 wide, so the four pixels come from places 0, 1, 4 and
    // 5 of the colours and go to 16, 17, 22 and 23.
    for (int y = 12; y < 14; ++y)
        for (int x = 24; x < 26; ++x) expected[(y - 10) * 6 + (x - 20)] = colours[(y - 12) * 4 + (x - 24)];
    EXPECT_EQ(d.pixels, expected);
    EXPECT_EQ(Decode(Picture(frame, "")).pixels, std::vector<uint32_t>(24, 0xFFFFFF)) << "no opcodes: all white";
}

// ---- Opcodes skipped by their lengths -----------------------------------------

// A pixel pattern of type 1 (a colour pattern): the old pattern, then an 8 x 8 pixel
// map at 2 bits (4 row bytes: its 32 bytes of rows as they are), its colour table of
// four entries, and the rows.
std::string ColourPattern() {
    Out o;
    // Eight pixels at 2 bits make 2 row bytes, which is below 8, so the 16 bytes of rows at the
    // end are stored without counts. A decoder has to work that length out from the pixel map.
    o.u16(1).raw(std::string(8, '\x55')).u16(0x8000 | 2).raw(PixMap({0, 0, 8, 8}, 0, 2, 1).s);
    o.u32(0).u16(0).u16(3);
    for (uint32_t i = 0; i < 4; ++i) o.u16(i).u16(i * 0x4000).u16(0).u16(0xFFFF);
    return o.raw(std::string(16, '\x1B')).s;
}

// Each opcode stands before an image that fills the frame. If its length were taken a byte too
// long or too short, the next opcode would be read from the wrong place and the image lost. Some
// of the opcodes draw, 0x0030 for one, but the image is copied over the whole frame afterwards.
TEST(QuickDrawPicture, EveryOtherOpcodeIsSkippedByItsDefinedLength) {
    const R frame{0, 0, 2, 2};
    const std::vector<uint32_t> colours = Pattern(2, 2);
    const std::string image = DirectBits(frame, frame, frame, colours, 32, 1);
    struct Case {
        uint32_t op;
        std::string data;
    };
    const std::string text = Out().u8(3).raw("abc").s;
    // Seven bytes in all, an odd number, so the opcodes using it also check that the decoder skips
    // the padding byte.
    const std::string sized = Out().u16(5).raw("12345").s;
    const Case cases[] = {
        {0x0000, ""}, {0x0001, RectRegion(frame)}, {0x0002, std::string(8, 'p')}, {0x0003, "ff"}, {0x0004, "f"},
        {0x0005, "mm"}, {0x0006, "xxxx"}, {0x0007, Out().u16(2).u16(2).s}, {0x0008, "mm"}, {0x0009, std::string(8, 'p')},
        {0x000A, std::string(8, 'p')}, {0x000B, "oooo"}, {0x000D, "ss"}, {0x000E, Out().u32(33).s},
        {0x000F, Out().u32(30).s}, {0x0010, std::string(8, 'r')}, {0x0011, Out().u16(0x02FF).s},
        {0x0012, Out().u16(0).raw(std::string(8, 'p')).s}, {0x0013, Out().u16(2).raw(std::string(8, 'p')).raw("rrggbb").s},
        {0x0014, ColourPattern()},
        {0x0015, "hh"}, {0x0016, "cc"}, {0x0017, ""}, {0x001A, Out().u16(0).u16(0).u16(0).s},
        {0x001B, Out().u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).s}, {0x001C, ""}, {0x001D, "rrggbb"}, {0x001E, ""},
        {0x001F, "rrggbb"}, {0x0020, std::string(8, 'l')}, {0x0021, "llll"}, {0x0022, "llllll"}, {0x0023, "ll"},
        {0x0024, sized}, {0x0028, Out().u32(0x00100010).raw(text).s}, {0x0029, "h" + text}, {0x002A, "v" + text},
        {0x002B, "hv" + text}, {0x002C, sized}, {0x002D, sized}, {0x002E, sized}, {0x0030, Out().rect(frame).s},
        {0x0034, Out().rect(frame).s}, {0x0038, ""}, {0x0040, Out().rect(frame).s}, {0x0048, ""},
        {0x0050, Out().rect(frame).s}, {0x005C, ""}, {0x0060, Out().rect(frame).u16(0).u16(90).s},
        {0x0068, Out().u16(0).u16(90).s}, {0x0070, Out().u16(18).rect(frame).u32(0).u32(0x00010001).s}, {0x0078, ""},
        {0x0080, RectRegion(frame)}, {0x0088, ""}, {0x0092, sized}, {0x009C, sized}, {0x00A0, "kk"},
        {0x00A1, Out().u16(100).raw(sized).s}, {0x00A2, sized}, {0x00B0, ""}, {0x00CF, ""},
        {0x00D0, Out().u32(3).raw("abc").s}, {0x00FE, Out().u32(0).s}, {0x0100, "xx"}, {0x01FF, "xx"},
        {0x0200, "xxxx"}, {0x0C00, std::string(24, 'h')}, {0x7F00, std::string(254, 'x')}, {0x8000, ""},
        {0x80FF, ""}, {0x8100, Out().u32(5).raw("abcde").s}, {0x8201, Out().u32(2).raw("ab").s},
        {0xFFFF, Out().u32(1).raw("z").s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << c.op);
        Out ops;
        ops.u16(c.op).raw(c.data);
        // An opcode with odd data, such as 0x0004 with one byte, would otherwise push the image to
        // an odd offset. The padding is not part of the defined length, and the cut below leaves
        // it out.
        if (ops.s.size() % 2) ops.u8(0);
        const Decoded d = Decode(Picture(frame, ops.s + image));
        ASSERT_TRUE(d.read);
        EXPECT_TRUE(d.drawn);
        EXPECT_EQ(d.pixels, colours) << "the image after it is read where it is";
        // Cut inside its data, in a block that ends there: refused, and nothing
        // past the block is read (the sanitizer would see it).
        if (!c.data.empty()) {
            // These 40 bytes are the size word (2), frame (8), version (4), and the header opcode
            // with its data (26), which is everything before the first opcode.
            const std::string header = Picture(frame, "").substr(0, 40);
            // Keeps the opcode and all of its data but the last byte, the smallest cut that a
            // length check can miss.
            const std::string cut = header + ops.s.substr(0, 2 + c.data.size() - 1);
            const std::vector<uint8_t> exact(cut.begin(), cut.end());
            PictureInfo info;
            EXPECT_FALSE(quickdraw::ReadPicture(exact.data(), exact.size(), info));
        }
    }
}

// ---- Bit images ----------------------------------------------------------------

TEST(QuickDrawPicture, DirectPixelsAtEachSizeAndPackType) {
    struct Case {
        const char* what;
        int width;
        uint32_t pixelSize, packType, cmpCount;
    };
    const Case cases[] = {
        {"32 bits, pack type 0 (by component)", 9, 32, 0, 3},
        {"32 bits, pack type 1 (as they are)", 9, 32, 1, 3},
        {"32 bits, pack type 2 (without the pad byte)", 9, 32, 2, 3},
        {"32 bits, pack type 4, three components", 9, 32, 4, 3},
        {"32 bits, pack type 4, four components", 9, 32, 4, 4},
        {"32 bits, pack type 4, long rows (a count word)", 70, 32, 4, 3},
        {"32 bits below 8 row bytes: as they are", 1, 32, 4, 3},
        {"16 bits, pack type 0 (words)", 9, 16, 0, 3},
        {"16 bits, pack type 1", 9, 16, 1, 3},
        {"16 bits, pack type 3 (words)", 9, 16, 3, 3},
        {"16 bits, pack type 3, long rows", 130, 16, 3, 3},
        {"16 bits below 8 row bytes", 3, 16, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const R frame{0, 0, 3, c.width};
        std::vector<uint32_t> colours = Pattern(c.width, 3);
        // In the 9 pixel rows this makes five equal pixels, so each packed row form gets a repeat
        // group with the header 257 - 5 = 252 beside its literal groups. The second and third rows
        // keep the plain pattern.
        for (int x = 2; x < c.width && x < 7; ++x) colours[x] = 0x123456;  // a run to repeat
        const Decoded d = Decode(Picture(frame, DirectBits(frame, frame, frame, colours, c.pixelSize, c.packType, c.cmpCount)));
        ASSERT_TRUE(d.drawn);
        // A 16-bit pixel has lost the low three bits of each channel, so it is compared with the
        // colours cut to five bits and widened again.
        EXPECT_EQ(d.pixels, c.pixelSize == 16 ? To555(colours) : colours);
        // The same image through DirectBitsRgn, whose mask region it carries.
        const Decoded withRegion =
            Decode(Picture(frame, DirectBits(frame, frame, frame, colours, c.pixelSize, c.packType, c.cmpCount, true)));
        ASSERT_TRUE(withRegion.drawn);
        // The region equals the destination, so both forms must give the same pixels. A region
        // read at the wrong length would shift the pixel data behind it.
        EXPECT_EQ(withRegion.pixels, d.pixels);
    }
}

TEST(QuickDrawPicture, IndexedPixelsAndOldStyleBitmaps) {
    const std::vector<uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0xFFFFFF, 0x000000, 0x808080, 0xC0A080,
                                         0x010203, 0xFEFDFC, 0x7F7F00, 0x007F7F, 0x7F007F, 0x334455, 0x998877, 0x445566};
    struct Case {
        const char* what;
        int width;
        uint32_t bits;
        bool device, withRegion;
    };
    const Case cases[] = {
        {"1 bit", 19, 1, false, false},        {"2 bits", 13, 2, false, false},
        {"4 bits", 11, 4, false, true},        {"8 bits", 9, 8, false, false},
        {"8 bits, a device table", 9, 8, true, false},
        {"8 bits, long rows", 300, 8, false, true},
        {"4 bits below 8 row bytes (BitsRect)", 5, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // At 8 bits the table has 16 entries, not 256, and the values are kept below that by the
        // remainder taken further down. The smaller depths use as many entries as their bits can
        // name.
        const uint32_t count = c.bits == 8 ? 16 : 1u << c.bits;
        const std::vector<uint32_t> colours(table.begin(), table.begin() + count);
        const R frame{0, 0, 3, c.width};
        std::vector<uint32_t> values, expected;
        for (int i = 0; i < 3 * c.width; ++i) {
            // The first six pixels share the value 1, which in the 8-bit rows gives a run for
            // PackBits to repeat; the rest vary.
            const uint32_t v = (i < 6 ? 1 : static_cast<uint32_t>(i * 7 + i / 5)) % count;
            values.push_back(v);
            expected.push_back(colours[v]);
        }
        const Decoded d = Decode(Picture(frame, IndexedBits(frame, frame, values, c.bits, colours, c.device, c.withRegion)));
        ASSERT_TRUE(d.drawn);
        EXPECT_EQ(d.pixels, expected);
    }

    // Old-style bitmaps, unpacked and packed, in the foreground and background colours.
    for (int width : {13, 70}) {
        SCOPED_TRACE(width);
        const R frame{0, 0, 2, width};
        std::vector<uint32_t> bits, expected;
        // Every third bit is set, and in the 70 pixel bitmap also all from column 21 of the second
        // row on. Bytes 3 to 7 of that row are then 0xFF, a run of five for the packed form.
        for (int i = 0; i < 2 * width; ++i) bits.push_back((i % 3 == 0 || i > width + 20) ? 1 : 0);
        for (uint32_t b : bits) expected.push_back(b ? 0x000000 : 0xFFFFFF);
        EXPECT_EQ(Decode(Picture(frame, OldBitmap(frame, frame, bits))).pixels, expected);
        // RGBFgCol and RGBBkCol before it colour the bits.
        const std::string colouredOps =
            Out().u16(0x1A).u16(0xFFFF).u16(0).u16(0).u16(0x1B).u16(0).u16(0).u16(0xFFFF).raw(OldBitmap(frame, frame, bits)).s;
        // Black marked the set bits, so it becomes the red foreground, and white becomes the blue
        // background.
        for (uint32_t& e : expected) e = e == 0 ? 0xFF0000 : 0x0000FF;
        EXPECT_EQ(Decode(Picture(frame, colouredOps)).pixels, expected);
    }
}

// Modes 4 to 7 give what 0 to 3 give with the bits turned over: srcOr paints the foreground where
// bits are set, notSrcOr where they are clear. The xor modes ignore both colours and invert what
// lies beneath, 0x102030 becoming 0xEFDFCF.
TEST(QuickDrawPicture, OldStyleBitmapsInTheSourceModes) {
    // Bits 1 0 1 0 over four colours, in red on blue.
    const R frame{0, 0, 1, 4};
    const std::vector<uint32_t> under = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    const uint32_t fg = 0xFF0000, bg = 0x0000FF;
    // The mask keeps the top byte zero after the inversion, as it is in decoded pixels.
    auto inv = [](uint32_t c) { return ~c & 0xFFFFFF; };
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, {fg, bg, fg, bg}},                                    // srcCopy
        {1, {fg, under[1], fg, under[3]}},                        // srcOr
        {2, {inv(under[0]), under[1], inv(under[2]), under[3]}},  // srcXor
        {3, {bg, under[1], bg, under[3]}},                        // srcBic
        {4, {bg, fg, bg, fg}},                                    // notSrcCopy
        {5, {under[0], fg, under[2], fg}},                        // notSrcOr
        {6, {under[0], inv(under[1]), under[2], inv(under[3])}},  // notSrcXor
        {7, {under[0], bg, under[2], bg}},                        // notSrcBic
        {64, {fg, bg, fg, bg}},                                   // ditherCopy: as srcCopy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string bitmap = OldBitmap(frame, frame, {1, 0, 1, 0});
        // The mode word begins at byte 2 + 2 + 8 + 8 + 8 = 28 and is stored high byte first;
        // OldBitmap wrote it as zero.
        bitmap[2 + 2 + 8 + 8 + 8] = static_cast<char>(c.mode >> 8);  // opcode, row bytes, three rectangles
        bitmap[2 + 2 + 8 + 8 + 8 + 1] = static_cast<char>(c.mode);
        // The underlying image is drawn before the colours change, so red and blue can act only on
        // the bitmap that follows.
        const std::string ops = DirectBits(frame, frame, frame, under, 32, 1) +
                                Out().u16(0x1A).u16(0xFFFF).u16(0).u16(0).u16(0x1B).u16(0).u16(0).u16(0xFFFF).s + bitmap;
        const Decoded d = Decode(Picture(frame, ops));
        ASSERT_TRUE(d.drawn);
        EXPECT_EQ(d.pixels, c.expected);
    }
}

// ---- Drawing opcodes, clip and mask regions --------------------------------------

// Rows of an 8 x 5 picture as text: '.' white, '#' black, 'r' red.
std::vector<uint32_t> Drawn(const std::vector<std::string>& rows) {
    std::vector<uint32_t> out;
    // Characters other than '#' and 'r' count as white. Each case must give 5 rows of 8, or the
    // sizes differ and the comparison fails.
    for (const std::string& row : rows)
        for (char c : row) out.push_back(c == '#' ? 0x000000 : c == 'r' ? 0xFF0000 : 0xFFFFFF);
    return out;
}

TEST(QuickDrawPicture, DrawingOpcodesClipAndMaskRegionsDrawThroughTheCanvas) {
    const R frame{0, 0, 5, 8};
    const std::string red = Out().u16(0x1A).u16(0xFFFF).u16(0).u16(0).s;
    const auto rect = [](R r) { return Out().rect(r).s; };
    const auto op = [](uint32_t code, const std::string& data = "") { return Out().u16(code).raw(data).s; };
    // An L of two rectangles as a region record: rows 0 to 2 columns 0 to 2, rows 2 to
    // 4 columns 0 to 5.
    const std::string lRegion = [] {
        // After the bounds, each line names a row and the columns where inside and outside change
        // places, compared with the row above. Row 0 turns on columns 0 to 2, row 2 toggles 2 to 5
        // and so widens the span to 0 to 5, and row 4 toggles 0 to 5 and ends it. 0x7FFF closes
        // each line, and one more closes the region.
        Out o;
        o.u16(0).rect({0, 0, 4, 5});
        o.u16(0).u16(0).u16(2).u16(0x7FFF);
        o.u16(2).u16(2).u16(5).u16(0x7FFF);
        o.u16(4).u16(0).u16(5).u16(0x7FFF);
        o.u16(0x7FFF);
        // The size is filled in once the record is complete: 10 bytes of size and bounds, three
        // lines of 8 and the closing word make 36, so the bytes are 00 24.
        o.s[0] = static_cast<char>(o.s.size() >> 8);
        o.s[1] = static_cast<char>(o.s.size());
        return o.s;
    }();
    struct Case {
        const char* what;
        std::string ops;
        std::vector<std::string> expected;
    };
    // Opcodes that say "same" reuse the last shape: 0x3B inverts the rectangle 0x31 just painted
    // back to white. ShortLineFrom holds signed bytes, across then down, so FE 02 leads from
    // column 5, row 2 to column 3, row 4. In the oval of diameter 4, the centre of a corner pixel
    // lies 1.5 off both ways, 4.5 squared against a radius of 4 squared, and stays white.
    const Case cases[] = {
        {"paintRect in the foreground colour", red + op(0x31, rect({1, 1, 3, 4})),
         {"........", ".rrr....", ".rrr....", "........", "........"}},
        {"frameRect with the pen", op(0x30, rect({0, 0, 4, 5})),
         {"#####...", "#...#...", "#...#...", "#####...", "........"}},
        {"frameRect with a pen of 2 x 2", op(0x07, Out().u16(2).u16(2).s) + op(0x30, rect({0, 0, 5, 6})),
         {"######..", "######..", "##..##..", "######..", "######.."}},
        {"eraseRect after paintRect", op(0x31, rect({0, 0, 5, 8})) + op(0x32, rect({1, 2, 4, 6})),
         {"########", "##....##", "##....##", "##....##", "########"}},
        {"invertSameRect after paintRect, then a second rectangle",
         op(0x31, rect({0, 0, 2, 3})) + op(0x3B) + op(0x33, rect({1, 1, 3, 3})),
         {"........", ".##.....", ".##.....", "........", "........"}},
        {"fillRect with the fill pattern", op(0x0A, std::string("\xAA\x55\xAA\x55\xAA\x55\xAA\x55", 8)) + op(0x34, rect({0, 0, 2, 4})),
         {"#.#.....", ".#.#....", "........", "........", "........"}},
        {"a pen pattern, patOr on red", red + op(0x31, rect({0, 0, 1, 8})) + op(0x1A, Out().u16(0).u16(0).u16(0).s) +
             op(0x09, std::string("\xF0\xF0\xF0\xF0\xF0\xF0\xF0\xF0", 8)) + op(0x08, Out().u16(9).s) + op(0x31, rect({0, 0, 2, 8})),
         {"####rrrr", "####....", "........", "........", "........"}},
        {"Line, LineFrom, ShortLineFrom", op(0x20, Out().u16(0).u16(0).u16(0).u16(5).s) + op(0x21, Out().u16(2).u16(5).s) +
             op(0x23, Out().u8(0xFE).u8(2).s),
         {"######..", ".....#..", ".....#..", "....#...", "...#...."}},
        {"paintOval: pixel centres in the ellipse", op(0x51, rect({0, 0, 4, 4})),
         {".##.....", "####....", "####....", ".##.....", "........"}},
        {"paintPoly: a square", op(0x71, Out().u16(26).rect({0, 0, 3, 3}).u16(0).u16(0).u16(0).u16(3).u16(3).u16(3).u16(3).u16(0).s),
         {"###.....", "###.....", "###.....", "........", "........"}},
        {"paintRgn, then invertSameRgn on it: nothing", op(0x81, lRegion) + op(0x8B),
         {"........", "........", "........", "........", "........"}},
        {"paintRgn", op(0x81, lRegion), {"##......", "##......", "#####...", "#####...", "........"}},
        {"a Clip region bounds what is painted", op(0x01, lRegion) + op(0x31, rect({0, 0, 5, 8})),
         {"##......", "##......", "#####...", "#####...", "........"}},
        {"text is read and not drawn", op(0x28, Out().u16(2).u16(2).u8(3).raw("abc").s) + op(0x31, rect({4, 0, 5, 1})),
         {"........", "........", "........", "........", "#......."}},
        {"reserved forms of the shape opcodes are read, not drawn", op(0x35, rect({0, 0, 5, 8})) + op(0x3D) + op(0x77, lRegion),
         {"........", "........", "........", "........", "........"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(Picture(frame, c.ops));
        ASSERT_TRUE(d.read);
        ASSERT_TRUE(d.drawn);
        EXPECT_EQ(d.pixels, Drawn(c.expected));
    }

    // DirectBitsRgn: the image only where its mask region is.
    const std::vector<uint32_t> colours(40, 0x000000);
    std::string image = DirectBits(frame, frame, frame, colours, 32, 1, 3, true);
    // Comes to byte 70. Every term is a field DirectBits writes before the region, so a change in
    // its order or in the pixel map's 44 bytes must be repeated here.
    const size_t maskAt = 2 + 4 + 2 + 44 + 8 + 8 + 2;  // opcode, base, row bytes, pixel map, rects, mode
    // Takes out the 10 byte rectangular region and puts in the 36 bytes of the L. The pixel data
    // moves back by 26 bytes, and the decoder finds it only through the region's own size word.
    image.replace(maskAt, 10, lRegion);
    const Decoded masked = Decode(Picture(frame, image));
    ASSERT_TRUE(masked.read);
    ASSERT_TRUE(masked.drawn);
    EXPECT_EQ(masked.pixels, Drawn({"##......", "##......", "#####...", "#####...", "........"}));
    // A region record that is not well formed makes no picture.
    std::string broken = lRegion;
    // Byte 12 follows the size word, the bounds and the first row number. Changing it turns the
    // first column from 0 into 0x0900, or 2304, which is no longer below the column 2 after it.
    // The size word still fits, so only a check of the scan lines can refuse it.
    broken[12] = '\x09';  // the first row below the second
    EXPECT_FALSE(Decode(Picture(frame, op(0x81, broken))).read);
}

TEST(QuickDrawPicture, SourceRectanglesAreScaledToTheirDestinations) {
    const R bounds{0, 0, 4, 4};
    const std::vector<uint32_t> colours = Pattern(4, 4);
    auto at = [&](int x, int y) { return colours[static_cast<size_t>(y) * 4 + x]; };
    struct Case {
        const char* what;
        R src, dst;
        R frame;
    };
    const Case cases[] = {
        {"doubled", {0, 0, 4, 4}, {0, 0, 8, 8}, {0, 0, 8, 8}},
        {"halved", {0, 0, 4, 4}, {0, 0, 2, 2}, {0, 0, 2, 2}},
        {"a part of the source, moved and stretched across", {1, 1, 3, 3}, {5, 10, 7, 16}, {5, 10, 7, 16}},
        {"a source reaching past the bounds: nothing there is drawn", {2, 2, 6, 6}, {0, 0, 4, 4}, {0, 0, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(Picture(c.frame, DirectBits(bounds, c.src, c.dst, colours, 32, 4)));
        ASSERT_TRUE(d.drawn);
        std::vector<uint32_t> expected;
        for (int y = c.dst.top; y < c.dst.bottom; ++y)
            for (int x = c.dst.left; x < c.dst.right; ++x) {
                // The nearest source pixel is found by rounding down. Doubled, column 5 takes 5 *
                // 4 / 8 = 2; halved, column 1 takes 1 * 4 / 2 = 2; in the stretched case, column
                // 13 takes 1 + 3 * 2 / 6 = 2.
                const int sx = c.src.left + (x - c.dst.left) * c.src.width() / c.dst.width();
                const int sy = c.src.top + (y - c.dst.top) * c.src.height() / c.dst.height();
                // Only the last case reaches past the bounds: its columns 0 and 1 take source
                // columns 2 and 3, while columns 2 and 3 would need 4 and 5 and keep the white
                // background.
                expected.push_back(sx < 4 && sy < 4 ? at(sx, sy) : 0xFFFFFF);
            }
        EXPECT_EQ(d.pixels, expected);
    }
}

TEST(QuickDrawPicture, ARectangularClipBoundsWhatImagesDraw) {
    const R frame{0, 0, 4, 4};
    const std::vector<uint32_t> colours = Pattern(4, 4);
    const R clip{1, 1, 3, 4};
    // The clip opcode has to come first, since it bounds what is drawn after it. The image fills
    // the frame, so the white border around rows 1 to 2 and columns 1 to 3 comes from the clip
    // alone.
    const Decoded d = Decode(Picture(frame, Out().u16(0x0001).raw(RectRegion(clip)).s + DirectBits(frame, frame, frame, colours, 32, 4)));
    ASSERT_TRUE(d.drawn);
    std::vector<uint32_t> clipped(6);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 4; ++x) clipped[(y - 1) * 3 + (x - 1)] = colours[y * 4 + x];
    EXPECT_EQ(d.pixels, Placed(frame, clip, clipped));
}

// ---- Malformed and hostile pictures -------------------------------------------

TEST(QuickDrawPicture, MalformedPicturesAreRefusedBeforeAnythingIsDrawn) {
    const R frame{0, 0, 2, 2};
    const std::string image = DirectBits(frame, frame, frame, Pattern(2, 2), 32, 1);
    // The sound picture from which the truncated cases are cut; its last two bytes are OpEndPic.
    const std::string good = Picture(frame, image);
    auto withOps = [&](const std::string& ops) { return Picture(frame, ops); };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Most cases break one length against another. The region of size 8 is below the 10 of its
    // header, the polygon of size 12 leaves 2 bytes where a point needs 4, the row count of 200
    // has no bytes behind it, and rows of 8 bytes cannot hold 3 pixels of 4.
    const Case cases[] = {
        {"nothing", ""},
        {"a size and half a frame", good.substr(0, 6)},
        {"no version opcode", Out().u16(0).rect(frame).u16(0x00FF).s},
        {"version 2 without its 0x02FF", Out().u16(0).rect(frame).u16(0x0011).u16(0x0201).u16(0x00FF).s},
        {"an empty frame", Picture({3, 3, 3, 9}, "")},
        {"a frame upside down", Picture({3, 3, 1, 9}, "")},
        {"no OpEndPic", good.substr(0, good.size() - 2)},
        {"the image cut short", good.substr(0, good.size() - 3) + Out().u16(0x00FF).s},
        {"a comment longer than the data", withOps(Out().u16(0xA1).u16(1).u16(0x7FFF).s)},
        {"a 32-bit length past the end", withOps(Out().u16(0x8100).u32(0xFFFFFFF0).s)},
        {"a region smaller than its own header", withOps(Out().u16(0x0001).u16(8).rect(frame).s)},
        {"a region larger than the data", withOps(Out().u16(0x0081).u16(0xFFFF).rect(frame).s)},
        {"a polygon with half a point", withOps(Out().u16(0x0071).u16(12).rect(frame).u16(1).s)},
        {"a pixel size a pixel map cannot have", withOps(DirectBits(frame, frame, frame, Pattern(2, 2), 24, 1))},
        {"pack type 3 at 32 bits", withOps(DirectBits(frame, frame, frame, Pattern(2, 2), 32, 3))},
        {"a row count past the data", withOps(Out().u16(0x9A).u32(0xFF).u16(0x8000 | 40).raw(PixMap({0, 0, 2, 10}, 4, 32, 3).s)
                                                  .rect(frame).rect(frame).u16(0).u8(200).s)},
        {"rows narrower than the bounds", withOps(Out().u16(0x9A).u32(0xFF).u16(0x8000 | 8).raw(PixMap({0, 0, 1, 3}, 1, 32, 3).s)
                                                      .rect(frame).rect(frame).u16(0).raw(std::string(8, 'x')).s)},
        {"a version 1 opcode without a defined length", Out().u16(0).rect(frame).u8(0x11).u8(1).u8(0xB0).u8(0xFF).s},
        {"a picture file's header and nothing after it", std::string(512, '\0')},
        {"a frame larger than the host takes", Picture({0, 0, 16385, 16384}, "")},
        {"a frame of 65535 x 65535", Picture({-32768, -32768, 32767, 32767}, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureInfo info;
        // Only reading is called: a picture must already be refused here, before a caller sizes a
        // buffer from its frame.
        EXPECT_FALSE(quickdraw::ReadPicture(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), info));
        // Whatever precedes it, data read exactly to its end in a block of its own.
        std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());
        EXPECT_FALSE(quickdraw::ReadPicture(exact.data(), exact.size(), info));
    }
    PictureInfo info;
    EXPECT_FALSE(quickdraw::ReadPicture(nullptr, 0, info));
    // 268,419,072 pixels pass, while the refused frame of 16384 by 16385 has 268,451,840. Decode
    // is avoided because it would allocate about a gigabyte for the pixels.
    const std::string largest = Picture({0, 0, 16384, 16383}, "");
    EXPECT_TRUE(quickdraw::ReadPicture(reinterpret_cast<const uint8_t*>(largest.data()), largest.size(), info))
        << "the largest frame the host takes is read";
}

// The opcodes are well formed, so reading succeeds and the refusal comes from drawing. What has to
// be bounded is the work a picture asks for, since a few bytes can ask for a great deal.
TEST(QuickDrawPicture, APictureThatWouldTakeTooLongToDrawIsRefused) {
    // One image over the frame, 60 times: more drawing than a few frames' worth.
    const R frame{0, 0, 300, 300};
    std::string ops;
    // A single source pixel is stretched over the frame, so each copy costs under a hundred bytes
    // in the picture and 90,000 pixels of drawing, 5,400,000 for all sixty.
    const std::string image = DirectBits({0, 0, 1, 1}, {0, 0, 1, 1}, frame, {0x112233}, 32, 1);
    for (int i = 0; i < 60; ++i) ops += image;
    const Decoded many = Decode(Picture(frame, ops));
    ASSERT_TRUE(many.read);
    EXPECT_FALSE(many.drawn);
    // A polygon of 2000 points painted again and again by a two-byte opcode: each
    // time it is made anew.
    {
        const R small{0, 0, 100, 100};
        Out polygon;
        // The size word counts itself, the bounds and 4 bytes a point, 8010 in all, which still
        // fits in 16 bits.
        polygon.u16(10 + 4 * 2000).rect(small);
        // Points alternate between row 0 and row 99 while the column moves on by one every 20
        // points. Nearly every edge therefore crosses the full height, which makes the shape
        // costly for its 100 by 100 area.
        for (int i = 0; i < 2000; ++i) polygon.u16(i % 2 ? 99 : 0).u16(i / 20);
        std::string ops = Out().u16(0x71).raw(polygon.s).s;
        // Opcode 0x79 carries no data and paints the last polygon again, so these 80 bytes ask for
        // forty more passes over 2000 points.
        for (int i = 0; i < 40; ++i) ops += Out().u16(0x79).s;
        const Decoded d = Decode(Picture(small, ops));
        ASSERT_TRUE(d.read);
        EXPECT_FALSE(d.drawn);
    }
    // Three times is within bounds.
    const Decoded few = Decode(Picture(frame, image + image + image));
    EXPECT_TRUE(few.drawn);
    EXPECT_EQ(few.pixels, std::vector<uint32_t>(300 * 300, 0x112233));
}

// A CompressedQuickTime opcode: version, matrix (a b u / c d v / tx ty w, 16.16
// fixed but for u, v, w), no matte, srcCopy, the source rectangle, accuracy, no
// mask, an 86-byte image description of the codec, then the data.
std::string CompressedQuickTime(const std::string& data, R source, int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx,
                                int32_t ty, uint32_t codec = 0x6A706567, uint32_t dataSize = UINT32_MAX) {
    Out o;
    o.u16(0);
    // The matrix is stored row by row. Its last entry is 1.0 with 30 fraction bits, 0x40000000,
    // where the scales and offsets have 16.
    for (int32_t m : {a, b, 0, c, d, 0, tx, ty, 0x40000000}) o.u32(static_cast<uint32_t>(m));
    // These fields end the fixed part of the opcode at 68 bytes. Matte and mask have size zero, so
    // nothing of theirs is stored and the image description follows at once.
    o.u32(0).rect({0, 0, 0, 0}).u16(0).rect(source).u32(0).u32(0);
    // The description's 86 bytes count its own size field. With the 68 before them, the compressed
    // data starts at byte 154, so an opcode with less data than that cannot hold both parts.
    o.u32(86).u32(codec).u32(0).u16(0).u16(0).u16(0).u16(0).u32(0).u32(0).u32(0);
    o.u16(source.width()).u16(source.height()).u32(0x480000).u32(0x480000);
    // UINT32_MAX stands for the true length of the data; another value is written as given, which
    // lets a test declare more data than there is.
    o.u32(dataSize == UINT32_MAX ? static_cast<uint32_t>(data.size()) : dataSize).u16(1).raw(std::string(32, '\0')).u16(24).u16(0xFFFF);
    o.raw(data);
    // The opcode's own length is taken from the finished record, so it stays right even when the
    // data size inside the description is false.
    return Out().u16(0x8200).u32(static_cast<uint32_t>(o.s.size())).raw(o.s).s;
}

TEST(QuickDrawPicture, JpegImagesInCompressedQuickTimeAsDjpegDecodesThem) {
    // A stream libjpeg-turbo's cjpeg wrote at build time, beside djpeg's decoding.
    const std::string folder = FixtureFolder() + ".." + FixtureFolder().back() + "jpeg-fixtures" + FixtureFolder().back();
    const std::string jpeg = FileBytes(folder + "baseline_420_17x13.jpg");
    int w = 0, h = 0;
    std::vector<uint32_t> djpeg;
    ASSERT_TRUE(ReadPlainPPM(folder + "baseline_420_17x13.pnm", w, h, djpeg)) << folder;
    ASSERT_EQ(w, 17);
    ASSERT_EQ(h, 13);
    const R source{0, 0, 13, 17};
    // 1.0 in the 16.16 fixed point of the matrix.
    const int32_t one = 0x10000;

    const Decoded same = Decode(Picture(source, CompressedQuickTime(jpeg, source, one, 0, 0, one, 0, 0)));
    ASSERT_TRUE(same.drawn);
    EXPECT_EQ(same.pixels, djpeg) << "the stream as djpeg decodes it";

    // Doubled and moved by (3, 1) through the matrix, in a larger frame.
    const R frame{0, 0, 30, 40};
    // Scaled by two and offset by (3, 1), the 17 by 13 image covers columns 3 to 36 and rows 1 to
    // 26 of the frame; the rest stays white.
    const Decoded moved = Decode(Picture(frame, CompressedQuickTime(jpeg, source, 2 * one, 0, 0, 2 * one, 3 * one, one)));
    ASSERT_TRUE(moved.drawn);
    std::vector<uint32_t> expected(30 * 40, 0xFFFFFF);
    for (int y = 1; y < 27; ++y)
        for (int x = 3; x < 37; ++x) expected[y * 40 + x] = djpeg[(y - 1) / 2 * 17 + (x - 3) / 2];
    EXPECT_EQ(moved.pixels, expected);

    // A bit image right after it, of the same place, is its stand-in and is left out;
    // one of another place, or one after another opcode, is drawn.
    const std::vector<uint32_t> black(static_cast<size_t>(13 * 17), 0x000000);
    const std::string compressed = CompressedQuickTime(jpeg, source, one, 0, 0, one, 0, 0);
    const std::string blackBits = DirectBits(source, source, source, black, 32, 4);
    const Decoded standIn = Decode(Picture(source, compressed + blackBits));
    ASSERT_TRUE(standIn.drawn);
    EXPECT_EQ(standIn.pixels, djpeg) << "the stand-in of the same place left out";
    // One column to the right of the JPEG image. Column 0 then keeps the stream's pixels, and the
    // rest turns black, clipped at the frame's right edge.
    const R elsewhere{0, 1, 13, 18};
    const Decoded over = Decode(Picture(source, compressed + DirectBits(source, source, elsewhere, black, 32, 4)));
    ASSERT_TRUE(over.drawn);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x)
            EXPECT_EQ(over.pixels[y * 17 + x], x == 0 ? djpeg[y * 17] : 0u) << x << ", " << y;
    const Decoded later = Decode(Picture(source, compressed + Out().u16(0x0000).s + blackBits));
    ASSERT_TRUE(later.drawn);
    EXPECT_EQ(later.pixels, black) << "a bit image after another opcode";

    struct Case {
        const char* what;
        std::string op;
        bool read;
    };
    std::string corrupt = jpeg;
    corrupt.resize(corrupt.size() / 2);
    // The first three have consistent lengths, so they can be read past and fail only when drawn.
    // The last two contradict themselves, one declaring a byte more than it has and the other
    // holding 70 bytes where the two fixed parts need 154, and reading refuses them.
    const Case notDrawn[] = {
        {"another codec", CompressedQuickTime(jpeg, source, one, 0, 0, one, 0, 0, 0x726C6520), true},
        {"a matrix that turns", CompressedQuickTime(jpeg, source, 0, one, -one, 0, 0, 0), true},
        {"a stream cut short", CompressedQuickTime(corrupt, source, one, 0, 0, one, 0, 0), true},
        {"a data size past the opcode's data", CompressedQuickTime(jpeg, source, one, 0, 0, one, 0, 0, 0x6A706567,
                                                                  static_cast<uint32_t>(jpeg.size() + 1)), false},
        {"an opcode too short for its description", Out().u16(0x8200).u32(70).raw(std::string(70, '\0')).s, false},
    };
    for (const Case& c : notDrawn) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(Picture(source, c.op));
        EXPECT_EQ(d.read, c.read);
        EXPECT_FALSE(d.drawn);
    }
}

}  // namespace

namespace {

// ---- The import without QuickTime ---------------------------------------------

// The handler as linked into this program, with a QuickTime state of its own whose
// search finds nothing, so that its global-memory allocations can be failed and its
// handles counted (the library loaded through the host keeps its own).
class QuickDrawImport : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The whole state is saved before it is replaced, and TearDown puts it back before the
        // base class cleans up. Otherwise later tests would keep the search that finds nothing.
        saved_ = PluginQuickTime();
        PluginQuickTime() = QuickTimeState();
        // Finding nothing sends the import to the built-in decoder. The function captures nothing
        // and so counts in a static member, which is set back to zero for each test.
        PluginQuickTime().find = [](const char*) -> void* {
            ++searches;
            return nullptr;
        };
        searches = 0;
    }
    void TearDown() override {
        PluginQuickTime() = saved_;
        HostTest::TearDown();
    }
    static inline int searches = 0;

private:
    QuickTimeState saved_;
};

// Each case drives the import to a different exit and then compares counters taken before the
// call: searches made, pictures asked of the host, and handles still alive.
TEST_F(QuickDrawImport, EveryPathReleasesItsHandleAndTheBitmapGoesToTheHost) {
    const R frame{-2, 5, 1, 9};
    const std::vector<uint32_t> colours = Pattern(4, 3);
    const std::string picture = std::string(512, '\0') + Picture(frame, DirectBits(frame, frame, frame, colours, 32, 4));
    struct Case {
        const char* what;
        std::string bytes;
        int failingCall;  // of the platform layer's: 1 is the bitmap's block
        int failPictureFromDIB;
        // The first says whether the host is asked to build a picture, the second whether one
        // comes back. They differ only when the host itself fails.
        bool reachesHost, made;
    };
    const Case cases[] = {
        {"a picture", picture, 0, 0, true, true},
        {"no block for the bitmap", picture, 1, 0, false, false},
        {"the host builds no picture from the bitmap", picture, 0, 1, true, false},
        {"not a picture", "not a picture", 0, 0, false, false},
        {"empty", "", 0, 0, false, false},
        {"a picture that is not drawn (a CompressedQuickTime image of no codec drawn here)",
         Picture(frame, CompressedQuickTime("xx", {0, 0, 1, 1}, 0x10000, 0, 0, 0x10000, 0, 0, 0x726C6520)), 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long handles = LiveQuickDrawHandles();
        const int built = subhost::callCount("REALBuildPictureFromDIB"), searched = searches;
        Ref data(subhost::makeString(c.bytes));
        // The fault is set by call number, and the count is taken just before, so adding one picks
        // the next call whatever earlier cases did.
        if (c.failPictureFromDIB) subhost::faults().failPictureFromDIBAt = built + 1;
        // Armed after the input string exists, so that the count of system calls starts with the
        // import. The value 0 arms nothing, and is set again right after the call so that the
        // checks run without faults.
        os::failSystemCallAt(c.failingCall);
        Ref made(BuildPictureWithPicHandleDataQVX(data));
        os::failSystemCallAt(0);
        subhost::faults().failPictureFromDIBAt = 0;
        EXPECT_EQ(static_cast<bool>(made), c.made);
        EXPECT_EQ(subhost::callCount("REALBuildPictureFromDIB") - built, c.reachesHost ? 1 : 0);
        EXPECT_EQ(searches - searched, 1) << "QuickTime is looked for at every call";
        EXPECT_EQ(LiveQuickDrawHandles(), handles) << "the handle is released";
        if (made) {
            EXPECT_EQ(subhost::pictureInfo(made).width, 4);
            EXPECT_EQ(subhost::pictureInfo(made).height, 3);
            EXPECT_EQ(subhost::words(made), colours);
            // The only reference left is the one held by the test; a second one would mean that
            // the import kept or leaked the picture.
            EXPECT_EQ(subhost::references(made), 1);
        }
    }
    EXPECT_FALSE(Ref(BuildPictureWithPicHandleDataQVX(nullptr))) << "a null string reads as empty";
}

TEST_F(QuickDrawImport, TheSelectorsOwnFormsAnswerAsQuickTimesDo) {
    const R frame{0, 0, 2, 2};
    const std::string picture = Picture(frame, DirectBits(frame, frame, frame, Pattern(2, 2), 32, 1));
    // Starts as a value other than null, so the check after the failing call shows that the call
    // itself cleared it.
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(QuickDrawHandleFromBytes(reinterpret_cast<const uint8_t*>("xx"), &handle, 2), kNotAPictureStatus);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(QuickDrawHandleFromBytes(nullptr, &handle, 0), kNotAPictureStatus);
    ASSERT_EQ(QuickDrawHandleFromBytes(reinterpret_cast<const uint8_t*>(picture.data()), &handle, static_cast<int32_t>(picture.size())), 0);
    ASSERT_NE(handle, nullptr);
    // The handle keeps a copy: it renders the same after the bytes are gone, twice.
    for (int i = 0; i < 2; ++i) {
        // Each call makes a new block of global memory that the caller owns: it must be locked to
        // be read, then unlocked and freed. The handle stays valid in between and is disposed of
        // separately at the end.
        void* bitmap = QuickDrawBitmapFromHandle(handle);
        ASSERT_NE(bitmap, nullptr);
        const auto* header = static_cast<const uint8_t*>(os::globalLock(bitmap));
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(dib::HoldsWholeBitmap(header, os::globalSize(bitmap)));
        EXPECT_EQ(dib::BitCount(header), 32);
        EXPECT_EQ(static_cast<int32_t>(dib::Word32(header + 8)), 2) << "bottom-up";
        // The pixels follow the 40 byte header, and a row is 2 * 4 = 8 bytes. The height is
        // positive, so the bottom row is stored first: offset 40 is bottom left, 0x52360D in this
        // pattern, and offset 48 is top left, 0x47010D.
        const uint32_t bottomLeft = dib::Word32(header + 40), topLeft = dib::Word32(header + 48);
        EXPECT_EQ(topLeft, Pattern(2, 2)[0]);
        EXPECT_EQ(bottomLeft, Pattern(2, 2)[2]);
        os::globalUnlock(bitmap);
        os::globalFree(bitmap);
    }
    DisposeQuickDrawHandle(handle);
}

}  // namespace

namespace {

// ---- Pictures from other encoders -----------------------------------------------

// The folder the build writes the encoders' pictures into, beside this program.
std::string FixtureFolder() {
    char path[kLibraryPathChars];
    if (os::executablePath(path, sizeof path) == 0) return {};
    std::string folder(path);
    // Cuts after the last slash of either kind and keeps it, so its last character can serve as
    // the separator for the folder name added next: /build/test gives /build/pict_fixtures/.
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    return folder + "pict_fixtures" + folder.back();
}

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened yields no characters and so an empty string, not an error.
    // Callers notice it through a failed parse or a count that comes out wrong.
    bytes << file.rdbuf();
    return bytes.str();
}

// A PPM file (P3 or P6, 8 bits) as 0x00RRGGBB colours, top row first.
bool ReadPlainPPM(const std::string& path, int& width, int& height, std::vector<uint32_t>& colours) {
    // On failure the width and height may already have been overwritten, while the colours are
    // untouched. Callers must go by the return value.
    const std::string bytes = FileBytes(path);
    if (bytes.compare(0, 2, "P6") == 0) {
        std::istringstream header(bytes);
        std::string magic;
        int depth = 0;
        header >> magic >> width >> height >> depth;
        // Exactly one whitespace character separates the depth from the pixels. Reading on through
        // the stream would skip more, and lose pixel bytes that happen to look like spaces.
        const size_t at = static_cast<size_t>(header.tellg()) + 1;
        if (depth != 255 || bytes.size() != at + 3 * static_cast<size_t>(width) * height) return false;
        colours.clear();
        // The bytes pass through an unsigned type first, because a plain char may be signed and
        // 0xFF would otherwise spread ones over the higher channels.
        for (size_t i = at; i < bytes.size(); i += 3)
            colours.push_back(uint32_t{static_cast<uint8_t>(bytes[i])} << 16 | uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 |
                              static_cast<uint8_t>(bytes[i + 2]));
        return true;
    }
    std::istringstream in(bytes);
    std::vector<long> numbers;
    std::string token;
    in >> token;
    if (token != "P3") return false;
    while (in >> token) {
        // A comment runs to the end of its line and may stand between numbers, so the rest of the
        // line is dropped before number parsing sees it.
        if (token[0] == '#') {
            std::getline(in, token);
            continue;
        }
        numbers.push_back(std::stol(token));
    }
    if (numbers.size() < 3 || numbers[2] != 255) return false;
    width = static_cast<int>(numbers[0]);
    height = static_cast<int>(numbers[1]);
    // Three header numbers and three for each pixel, with nothing missing or left over: a 2 by 2
    // image needs exactly 15.
    if (numbers.size() != 3 + 3 * static_cast<size_t>(width) * height) return false;
    colours.clear();
    for (size_t i = 3; i < numbers.size(); i += 3)
        colours.push_back(static_cast<uint32_t>(numbers[i] << 16 | numbers[i + 1] << 8 | numbers[i + 2]));
    return true;
}

// Every picture in the list is compared with ImageMagick's result and, where the encoder lost
// nothing, also with the image it was made from. A fault shared with ImageMagick would still show
// in the second comparison.
TEST(QuickDrawPicture, PicturesOfOtherEncodersDecodeAsImageMagickDecodesThem) {
    const std::string folder = FixtureFolder();
    std::istringstream list(FileBytes(folder + "list.txt"));
    std::string name, source;
    int files = 0;
    // The list holds pairs, the name of the picture and the name of its source image, separated by
    // whitespace; neither may contain a space.
    while (list >> name >> source) {
        SCOPED_TRACE(name);
        ++files;
        const Decoded d = Decode(FileBytes(folder + name + ".pict"));
        ASSERT_TRUE(d.read);
        ASSERT_TRUE(d.drawn);
        EXPECT_EQ(d.info.start, quickdraw::kFileHeaderBytes) << "written as files, behind the 512-byte header";
        int width = 0, height = 0;
        std::vector<uint32_t> theirs, drawn;
        ASSERT_TRUE(ReadPlainPPM(folder + name + ".expected.ppm", width, height, theirs));
        EXPECT_EQ(d.info.width(), width);
        EXPECT_EQ(d.info.height(), height);
        if (name == "imagemagick_jpeg") {
            // ImageMagick writes its JPEG image (CompressedQuickTime), then an all-black
            // DirectBitsRect of the same place for readers without the codec, which its
            // own reader leaves out, as we do: the stream drawn as djpeg (libjpeg-turbo,
            // the decoder used here too) decodes it, exactly.
            ASSERT_TRUE(ReadPlainPPM(folder + name + ".djpeg.ppm", width, height, drawn));
            EXPECT_EQ(d.pixels, drawn) << "djpeg's decoding of the stream";
            continue;
        }
        EXPECT_EQ(d.pixels, theirs) << "ImageMagick's decoding";
        // These encoders lose nothing at these sizes and colour counts.
        ASSERT_TRUE(ReadPlainPPM(folder + source + ".ppm", width, height, drawn));
        if (name != "netpbm_photo") {  // quantised to 200 colours first
            EXPECT_EQ(d.pixels, drawn) << "the picture drawn";
        }
    }
    // A missing or empty list would let the loop run no turns and the test pass without comparing
    // anything; the count prevents that.
    EXPECT_EQ(files, 8) << "the build writes eight pictures into " << folder;
}

}  // namespace
