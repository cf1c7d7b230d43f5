// JPEG streams through libjpeg-turbo (sources/jpeg_decode.*): streams that Debian's
// cjpeg wrote at build time (tests/jpeg_fixtures.py) against djpeg's decoding of the
// same files, byte for byte, since the decoder is the same code; CMYK and YCCK
// streams written here by the library's own encoder; and truncated, damaged, hostile
// and oversized streams, which must fail with nothing left behind (the sanitised
// build's leak check covers every failure path).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "sources/jpeg_decode.h"
#include "tests/support.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Jpeg : public HostTest {};

Bytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string FixturePath(const std::string& file) {
    const std::string folder = ExecutableFolder();
    return folder + "jpeg-fixtures" + folder.back() + file;
}

// djpeg's output: a binary PPM, or a PGM for grey, whose values go to R, G and B.
struct Pnm {
    int width = 0, height = 0;
    Bytes rgb;
};
Pnm ReadPnm(const Bytes& file) {
    Pnm pnm;
    int kind = 0, maximum = 0, used = 0;
    std::string text(file.begin(), file.begin() + std::min<size_t>(file.size(), 32));
    if (std::sscanf(text.c_str(), "P%d %d %d %d%n", &kind, &pnm.width, &pnm.height, &maximum, &used) != 4 ||
        (kind != 5 && kind != 6) || maximum != 255)
        return {};
    const size_t channels = kind == 6 ? 3 : 1, pixels = size_t(pnm.width) * pnm.height;
    const uint8_t* values = file.data() + used + 1;
    if (file.size() != used + 1 + pixels * channels) return {};
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) pnm.rgb.push_back(values[i * channels + (channels == 3 ? c : 0)]);
    return pnm;
}

// The cjpeg streams of tests/jpeg_fixtures.py, with the sizes it draws them at.
struct FixtureCase {
    const char* name;
    int width, height;
};
const FixtureCase kFixtures[] = {
    {"baseline_420_17x13", 17, 13},    {"baseline_444_16x16", 16, 16},
    {"baseline_422_33x7", 33, 7},      {"baseline_440_9x31", 9, 31},
    {"baseline_420_1x1", 1, 1},        {"baseline_420_64x1", 64, 1},
    {"progressive_420_41x29", 41, 29}, {"progressive_444_23x19", 23, 19},
    {"grey_15x11", 15, 11},            {"grey_from_colour_progressive_30x20", 30, 20},
    {"rgb_12x10", 12, 10},             {"restarts_420_40x24", 40, 24},
    {"arithmetic_420_19x17", 19, 17},  {"arithmetic_progressive_21x9", 21, 9},
    {"full_precision_scans_8x8", 8, 8},
};

Bytes Fixture(const std::string& name) { return ReadFile(FixturePath(name + ".jpg")); }

// A stream's segments in order: marker code, where its 0xFF is, and its length up
// to the next marker (for a scan, the entropy-coded data after its header too).
struct Segment {
    uint8_t marker;
    size_t offset, length;
};
std::vector<Segment> Segments(const Bytes& jpeg) {
    std::vector<Segment> segments;
    size_t at = 0;
    while (at + 1 < jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const bool standalone = marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7);
        size_t end = at + 2;
        if (!standalone && at + 3 < jpeg.size()) end += size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == 0xDA || (marker >= 0xD0 && marker <= 0xD7)) {
            // Entropy-coded data runs to the next marker that is not a stuffed zero.
            while (end + 1 < jpeg.size() && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0)) ++end;
        }
        segments.push_back({marker, at, end - at});
        at = end;
    }
    return segments;
}
Segment Find(const std::vector<Segment>& segments, uint8_t marker, int nth = 0) {
    for (const Segment& s : segments)
        if (s.marker == marker && nth-- == 0) return s;
    return {0, 0, 0};
}

bool Decode(const Bytes& jpeg, DecodedJpeg& out, size_t maxPixels = std::numeric_limits<size_t>::max()) {
    return DecodeJpeg(jpeg.data(), jpeg.size(), maxPixels, out);
}

// Leftovers that a failed decode must clear.
DecodedJpeg Stale() {
    DecodedJpeg stale;
    stale.width = stale.height = 3;
    stale.rgb.assign(27, 0xAB);
    return stale;
}
void ExpectEmpty(const DecodedJpeg& out) {
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(out.height, 0);
    EXPECT_TRUE(out.rgb.empty());
}

// The fixtures cover baseline (4:2:0 at odd sizes, 4:4:4, 4:2:2, 4:4:0, 1 x 1 and
// 64 x 1), progressive, grey, RGB without colour transform, restart intervals with
// optimised tables, and arithmetic coding: every one decodes to djpeg's bytes,
// through the smooth upsampling of each sampling and progressive block smoothing.
TEST_F(Jpeg, DecodesEveryFixtureAsDjpegDoes) {
    std::ifstream list(FixturePath("fixtures.txt"));
    std::vector<std::string> written{std::istream_iterator<std::string>(list), std::istream_iterator<std::string>()};
    std::vector<std::string> expected;
    for (const FixtureCase& c : kFixtures) expected.push_back(c.name);
    ASSERT_EQ(written, expected) << "tests/jpeg_fixtures.py and this table list different streams";

    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = Fixture(c.name);
        const Pnm djpeg = ReadPnm(ReadFile(FixturePath(std::string(c.name) + ".pnm")));
        ASSERT_FALSE(jpeg.empty());
        ASSERT_EQ(djpeg.width, c.width);
        ASSERT_EQ(djpeg.height, c.height);
        DecodedJpeg out = Stale();
        // Exactly as many pixels as allowed.
        ASSERT_TRUE(Decode(jpeg, out, size_t(c.width) * c.height));
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_TRUE(out.rgb == djpeg.rgb) << "the decoded pixels differ from djpeg's";
    }
}

TEST_F(Jpeg, RefusesOnePixelMoreThanAllowed) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.name);
        DecodedJpeg out = Stale();
        EXPECT_FALSE(Decode(Fixture(c.name), out, size_t(c.width) * c.height - 1));
        ExpectEmpty(out);
    }
    DecodedJpeg out = Stale();
    EXPECT_FALSE(Decode(Fixture("baseline_420_1x1"), out, 0));
    ExpectEmpty(out);
}

// Every proper prefix is refused, from the empty stream to one without the last
// byte of its end marker, where libjpeg would make up the missing data.
TEST_F(Jpeg, RefusesEveryTruncation) {
    for (const char* name : {"baseline_420_17x13", "progressive_420_41x29", "arithmetic_420_19x17",
                             "restarts_420_40x24", "grey_15x11"}) {
        SCOPED_TRACE(name);
        const Bytes jpeg = Fixture(name);
        ASSERT_FALSE(jpeg.empty());
        for (size_t length = 0; length < jpeg.size(); ++length) {
            DecodedJpeg out = Stale();
            const Bytes prefix(jpeg.begin(), jpeg.begin() + length);
            EXPECT_FALSE(DecodeJpeg(prefix.data(), length, 1 << 20, out)) << "prefix of " << length << " bytes";
            ExpectEmpty(out);
        }
    }
    DecodedJpeg out = Stale();
    EXPECT_FALSE(DecodeJpeg(nullptr, 100, 1 << 20, out));
    ExpectEmpty(out);
}

// Damage of each kind libjpeg reports, as an error (it would stop) or as a warning
// (it would go on with made-up data).
struct Damage {
    const char* what;
    const char* fixture;
    std::function<void(Bytes&, const std::vector<Segment>&)> apply;
};
TEST_F(Jpeg, RefusesDamagedAndUnsupportedStreams) {
    // Offsets inside a frame header (SOF): its precision, height, width, and the
    // first component's sampling factors and quantisation table.
    enum { kPrecision = 4, kHeight = 5, kWidth = 7, kFirstSampling = 11, kFirstTable = 12 };
    const Damage kDamage[] = {
        {"no start-of-image marker", "baseline_420_17x13", [](Bytes& b, auto&) { b[1] = 0xD9; }},
        {"not JPEG at all", "baseline_420_17x13", [](Bytes& b, auto&) { std::memcpy(b.data(), "\x89PNG", 4); }},
        {"lossless process (SOF3)", "baseline_420_17x13", [](Bytes& b, auto& s) { b[Find(s, 0xC0).offset + 1] = 0xC3; }},
        {"hierarchical process (SOF5)", "baseline_420_17x13",
         [](Bytes& b, auto& s) { b[Find(s, 0xC0).offset + 1] = 0xC5; }},
        {"12-bit samples", "baseline_420_17x13", [](Bytes& b, auto& s) { b[Find(s, 0xC0).offset + kPrecision] = 12; }},
        {"zero width", "baseline_420_17x13",
         [](Bytes& b, auto& s) { b[Find(s, 0xC0).offset + kWidth] = b[Find(s, 0xC0).offset + kWidth + 1] = 0; }},
        {"width past the format's limit", "baseline_420_17x13",
         [](Bytes& b, auto& s) { b[Find(s, 0xC0).offset + kWidth] = b[Find(s, 0xC0).offset + kWidth + 1] = 0xFF; }},
        {"sampling factor 5", "baseline_420_17x13",
         [](Bytes& b, auto& s) { b[Find(s, 0xC0).offset + kFirstSampling] = 0x52; }},
        {"an undefined quantisation table", "baseline_420_17x13",
         [](Bytes& b, auto& s) { b[Find(s, 0xC0).offset + kFirstTable] = 3; }},
        {"a Huffman table of more than 256 codes", "baseline_420_17x13",
         [](Bytes& b, auto& s) { b[Find(s, 0xC4).offset + 5] = 0xFF; }},
        {"a scan naming an undefined Huffman table", "baseline_420_17x13",
         [](Bytes& b, auto& s) { b[Find(s, 0xDA).offset + 6] = 0x33; }},
        {"an end-of-image marker inside the scan", "baseline_420_17x13",
         [](Bytes& b, auto& s) {
             const Segment scan = Find(s, 0xDA);
             b[scan.offset + scan.length / 2] = 0xFF;
             b[scan.offset + scan.length / 2 + 1] = 0xD9;
         }},
        {"restart markers out of order", "restarts_420_40x24", [](Bytes& b, auto& s) { b[Find(s, 0xD2).offset + 1] = 0xD5; }},
        {"stray bytes before a marker", "baseline_420_17x13",
         [](Bytes& b, auto& s) { b.insert(b.begin() + Find(s, 0xC4).offset, {0x12, 0x34}); }},
        {"a progressive scan out of order", "progressive_420_41x29",
         [](Bytes& b, auto& s) {
             // The second scan (a refinement or AC scan) moved before the first (DC).
             const Segment first = Find(s, 0xDA, 0), second = Find(s, 0xDA, 1);
             Bytes moved(b.begin() + second.offset, b.begin() + second.offset + second.length);
             b.erase(b.begin() + second.offset, b.begin() + second.offset + second.length);
             b.insert(b.begin() + first.offset, moved.begin(), moved.end());
         }},
    };
    for (const Damage& d : kDamage) {
        SCOPED_TRACE(d.what);
        Bytes jpeg = Fixture(d.fixture);
        ASSERT_FALSE(jpeg.empty());
        const std::vector<Segment> segments = Segments(jpeg);
        ASSERT_NE(segments.size(), 0u);
        DecodedJpeg out;
        ASSERT_TRUE(Decode(jpeg, out)) << "the undamaged stream must decode";
        d.apply(jpeg, segments);
        out = Stale();
        EXPECT_FALSE(Decode(jpeg, out));
        ExpectEmpty(out);
    }
}

// A header of 65500 x 65500, the format's largest (12.9 GB of RGB, which no 32-bit
// size holds), and one of 26000 x 26000 (2 GB, which a 32-bit size does) against a
// limit of 16 megapixels: both refused from the header, before any pixel memory is
// taken; the sanitised build would stop the run on an attempt to take either.
TEST_F(Jpeg, RefusesHugeHeadersBeforeTakingMemory) {
    struct Size {
        uint16_t width, height;
        size_t maxPixels;
    };
    for (const Size size : {Size{65500, 65500, std::numeric_limits<size_t>::max()}, Size{26000, 26000, 1u << 24}}) {
        SCOPED_TRACE(size.width);
        for (const char* name : {"baseline_420_17x13", "progressive_420_41x29"}) {
            Bytes jpeg = Fixture(name);
            ASSERT_FALSE(jpeg.empty());
            const Segment frame = Find(Segments(jpeg), name[0] == 'b' ? 0xC0 : 0xC2);
            ASSERT_NE(frame.length, 0u);
            jpeg[frame.offset + 5] = size.height >> 8;
            jpeg[frame.offset + 6] = size.height & 0xFF;
            jpeg[frame.offset + 7] = size.width >> 8;
            jpeg[frame.offset + 8] = size.width & 0xFF;
            DecodedJpeg out = Stale();
            EXPECT_FALSE(Decode(jpeg, out, size.maxPixels));
            ExpectEmpty(out);
        }
    }
}

// Full-precision progressive scans may be repeated without a warning, each one more
// pass over the picture: up to 500 scans decode (to the same pixels, since each
// repeat writes the same coefficients), one more is refused.
TEST_F(Jpeg, RefusesMoreThan500Scans) {
    const Bytes jpeg = Fixture("full_precision_scans_8x8");
    const std::vector<Segment> segments = Segments(jpeg);
    const Pnm djpeg = ReadPnm(ReadFile(FixturePath("full_precision_scans_8x8.pnm")));
    ASSERT_EQ(djpeg.width, 8);
    const Segment last = Find(segments, 0xDA, 3);
    ASSERT_NE(last.length, 0u);
    ASSERT_EQ(Find(segments, 0xDA, 4).length, 0u) << "the fixture should hold four scans";
    for (const int scans : {500, 501}) {
        SCOPED_TRACE(scans);
        Bytes repeated(jpeg.begin(), jpeg.begin() + last.offset + last.length);
        for (int i = 4; i < scans; ++i)
            repeated.insert(repeated.end(), jpeg.begin() + last.offset, jpeg.begin() + last.offset + last.length);
        repeated.insert(repeated.end(), {0xFF, 0xD9});
        DecodedJpeg out;
        EXPECT_EQ(Decode(repeated, out), scans <= 500);
        if (scans <= 500) {
            EXPECT_TRUE(out.rgb == djpeg.rgb);
        }
    }
}

// Coefficients far beyond what 8-bit samples give (a Huffman table whose symbols 54
// to 57 are changed to runs of 5-, 6- and 12-bit values, as libFuzzer found) overflow
// the integer IDCT's 32-bit intermediates. libjpeg-turbo is built with wrap-around
// arithmetic, so this is defined behaviour, which the sanitised build checks; the
// picture is garbage of the right size.
TEST_F(Jpeg, DecodesCoefficientsThatOverflowTheTransform) {
    Bytes jpeg = Fixture("grey_15x11");
    const Segment acTable = Find(Segments(jpeg), 0xC4, 1);
    ASSERT_EQ(jpeg.at(acTable.offset + 4), 0x10) << "the second table should be the AC one";
    const size_t symbols = acTable.offset + 4 + 1 + 16;
    const uint8_t hostile[] = {0xC5, 0xC6, 0xC5, 0xBC};
    std::memcpy(&jpeg.at(symbols + 54), hostile, sizeof hostile);
    DecodedJpeg out;
    ASSERT_TRUE(Decode(jpeg, out));
    EXPECT_EQ(out.width, 15);
    EXPECT_EQ(out.height, 11);
    EXPECT_EQ(out.rgb.size(), 15u * 11 * 3);
}

// ---- Four-component streams, written here by the library's own encoder ----------

// Encodes width x height pixels of the given components (4 per pixel, as CMYK)
// at quality 100 without subsampling, stored as CMYK or converted to YCCK, with the
// Adobe marker that says which.
Bytes EncodeFourComponents(int width, int height, const Bytes& cmyk, J_COLOR_SPACE stored) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    for (int c = 0; c < 4; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(cmyk.data() + size_t(cinfo.next_scanline) * width * 4);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

// Blocks of 8 x 8 of one ink each, stored as Adobe's programs store CMYK (255 for
// no ink): the result is C * K / 255 and so on, to within the rounding of the
// colour transform and the DCT.
TEST_F(Jpeg, ConvertsCmykAndYcckAsAdobeStoresThem) {
    struct Ink {
        uint8_t c, m, y, k;
        uint8_t r, g, b;
    };
    const Ink kInks[] = {
        {255, 255, 255, 255, 255, 255, 255},  // no ink: white
        {255, 255, 255, 0, 0, 0, 0},          // full black
        {0, 255, 255, 255, 0, 255, 255},      // full cyan
        {255, 0, 128, 255, 255, 0, 128},      // magenta and half yellow
        {200, 100, 50, 128, 100, 50, 25},     // 200 * 128 / 255 = 100.4 and so on
        {30, 220, 140, 190, 22, 164, 104},    // 22.4, 163.9, 104.3
    };
    const int count = int(std::size(kInks)), width = 8 * count, height = 16;
    Bytes cmyk;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Ink& ink = kInks[x / 8];
            cmyk.insert(cmyk.end(), {ink.c, ink.m, ink.y, ink.k});
        }
    for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
        DecodedJpeg out;
        ASSERT_TRUE(Decode(EncodeFourComponents(width, height, cmyk, stored), out));
        ASSERT_EQ(out.width, width);
        ASSERT_EQ(out.height, height);
        for (int y = 0; y < height; y += 5)
            for (int x = 0; x < width; ++x) {
                const Ink& ink = kInks[x / 8];
                const uint8_t* rgb = &out.rgb[(size_t(y) * width + x) * 3];
                const uint8_t expected[3] = {ink.r, ink.g, ink.b};
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(rgb[c], expected[c], 2) << "pixel " << x << ", " << y << " channel " << c;
            }
        // The same stream cut short is refused like any other.
        const Bytes jpeg = EncodeFourComponents(width, height, cmyk, stored);
        EXPECT_FALSE(DecodeJpeg(jpeg.data(), jpeg.size() - 3, 1 << 20, out));
    }
}

}  // namespace
