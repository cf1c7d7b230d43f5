// The gallery and what it stands on: a row for everything the plugin registers
// (and a check that notices a missing one), PNG files written without libpng,
// and the step runner's byref, memory-block and graphics calls.
#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "host/gallery.h"
#include "host/picture_files.h"
#include "host/run_command.h"
#include "host/test_card.h"
#include "tests/support.h"

namespace {

TEST(Gallery, HasARowForEverythingRegistered) {
    std::vector<std::string> gaps = subhost::galleryGaps(plugin());
    // The failure message is evaluated only when the expectation fails, so gaps.front() is never
    // called on an empty vector.
    EXPECT_TRUE(gaps.empty()) << gaps.size() << " gaps, the first: " << gaps.front();
}

// A plugin that registers one global method and nothing else: every row but none
// is unregistered, and the method has no row.
TEST(Gallery, NoticesWhatHasNoRowAndRowsOfNothing) {
    MethodDefinition extra = {nullptr, nullptr, "ExtraQVX as integer"};
    subhost::Plugin fake;
    // The event is given the address of extra, so extra has to outlive every use of fake.
    fake.events.push_back({subhost::RegistrationEvent::Method, 0, nullptr, &extra});
    std::vector<std::string> gaps = subhost::galleryGaps(fake);
    EXPECT_NE(std::find(gaps.begin(), gaps.end(), "no gallery row for ExtraQVX as integer"), gaps.end());
    EXPECT_NE(std::find(gaps.begin(), gaps.end(), "a row shows what is not registered: RotateQVX(angle as double,"
                                                  "background as color) as picture"),
              gaps.end());
}

TEST(Gallery, PictureNamesTellOverloadsAndClassesApart) {
    std::set<std::string> names;
    for (const subhost::GalleryRow& row : subhost::galleryRows()) names.insert(subhost::galleryPictureName(row));
    for (const char* name : {"ChangeContrastQVX-1.png", "ChangeContrastQVX-3.png", "PaletteQVX.png",
                             "class-PaletteQVX.png", "RotateQVX.png"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

// ---- PNG files without libpng --------------------------------------------------

uint32_t bigEndian(const std::vector<uint8_t>& b, std::size_t at) {
    // The leading bytes are widened to unsigned before their shift; as a plain int, a first byte
    // of 0x80 or more would be shifted into the sign bit. The bytes 00 00 01 2C give 300. The
    // caller has to make sure that at + 3 lies inside b.
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// CRC-32 bit by bit, as PNG defines it: a second opinion on the writer's table.
uint32_t crcBitwise(const uint8_t* p, std::size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is folded in only for a bit of one. Bits leave at the low end, which is why
        // the constant is the reflected form.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Reads what encodeStoredPng writes (stored blocks only), checking every field.
subhost::Image decodeStored(const std::vector<uint8_t>& png) {
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
    std::size_t at = 8;
    std::vector<uint8_t> zlib;
    subhost::Image image;
    std::vector<std::string> types;
    // Twelve bytes are the smallest chunk: length, type and checksum of four bytes each, with no
    // data. A shorter remainder ends the loop and is caught afterwards by comparing at with the
    // file's size.
    while (at + 12 <= png.size()) {
        uint32_t size = bigEndian(png, at);
        std::string type(png.begin() + at + 4, png.begin() + at + 8);
        types.push_back(type);
        // The checksum covers type and data but not the length field, hence the start at at + 4
        // and the size + 4 bytes.
        EXPECT_EQ(bigEndian(png, at + 8 + size), crcBitwise(&png[at + 4], size + 4)) << type;
        if (type == "IHDR") {
            image.width = static_cast<int32_t>(bigEndian(png, at + 8));
            image.height = static_cast<int32_t>(bigEndian(png, at + 12));
            // After width and height come 8 bits a channel, colour type 2 (red, green and blue
            // without a palette), and zeros for deflate, the standard filters and no interlacing.
            // The inner parentheses keep the macro from splitting at the commas in the braces.
            EXPECT_EQ(std::vector<uint8_t>(png.begin() + at + 16, png.begin() + at + 21),
                      (std::vector<uint8_t>{8, 2, 0, 0, 0}));
        }
        if (type == "IDAT") zlib.insert(zlib.end(), png.begin() + at + 8, png.begin() + at + 8 + size);
        at += 12 + size;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // The two header bytes, read as one big-endian number, must divide by 31; 0x78 0x01, for
    // example, is 30721 = 31 * 991.
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);  // the zlib header's check bits
    std::vector<uint8_t> raw;
    std::size_t z = 2;
    for (bool last = false; !last;) {
        // A block opens with the last-block flag in bit 0 and the block type in bits 1 and 2; type
        // 0 is stored, and the other bits are padding, expected to be zero here.
        last = zlib[z] & 1;
        EXPECT_EQ(zlib[z] >> 1, 0) << "not a stored block";
        std::size_t len = zlib[z + 1] | zlib[z + 2] << 8;
        // The length comes low byte first and again as its 16-bit complement: 5 is followed by
        // 0xFFFA. Sixteen bits limit a block to 65535 bytes, so bigger pictures go through this
        // loop more than once.
        EXPECT_EQ(len ^ 0xFFFFu, static_cast<std::size_t>(zlib[z + 3] | zlib[z + 4] << 8));
        raw.insert(raw.end(), zlib.begin() + z + 5, zlib.begin() + z + 5 + len);
        z += 5 + len;
    }
    uint32_t a = 1, b = 0;
    // Adler-32 over the uncompressed bytes: b adds the a already updated for this byte, so the
    // order of the two assignments counts. A single byte of 5 gives a = 6 and b = 6, stored as 00
    // 06 00 06, high byte first, unlike the block lengths.
    for (uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    EXPECT_EQ(bigEndian(zlib, z), b << 16 | a);
    EXPECT_EQ(z + 4, zlib.size());
    // Each row has one filter byte before its three-byte pixels: a width of 3 makes 10 bytes a
    // row, and two rows make 20.
    std::size_t row = 1 + 3 * static_cast<std::size_t>(image.width);
    EXPECT_EQ(raw.size(), row * image.height);
    for (std::size_t i = 0; i + row <= raw.size(); i += row) {
        EXPECT_EQ(raw[i], 0);  // no filter
        for (std::size_t x = 0; x < static_cast<std::size_t>(image.width); ++x)
            image.pixels.push_back(uint32_t{raw[i + 1 + 3 * x]} << 16 | uint32_t{raw[i + 2 + 3 * x]} << 8 |
                                   raw[i + 3 + 3 * x]);
    }
    return image;
}

TEST(StoredPng, HoldsEveryPixelInValidChunksAndBlocks) {
    subhost::Image small{3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFEDCBA, 0x000000}};
    // The card needs two stored blocks (230 400 bytes and more of rows).
    for (const subhost::Image& image : {small, subhost::testCard()}) {
        subhost::Image back = decodeStored(subhost::encodeStoredPng(image));
        EXPECT_EQ(back.width, image.width);
        EXPECT_EQ(back.height, image.height);
        EXPECT_TRUE(back.pixels == image.pixels);
    }
}

TEST(StoredPng, IsReadByLibpngWhereBuiltIn) {
    if (!subhost::pngSupported()) GTEST_SKIP() << "this build reads no PNG";
    subhost::Image card = subhost::testCard();
    std::vector<uint8_t> bytes = subhost::encodeStoredPng(card);
    subhost::writeFileBytes("qvx_stored_test.png", std::string(bytes.begin(), bytes.end()));
    subhost::Image back = subhost::readPictureFile("qvx_stored_test.png");
    std::remove("qvx_stored_test.png");
    EXPECT_TRUE(back.pixels == card.pixels);
}

// ---- Steps that the gallery needs ----------------------------------------------

class GallerySteps : public HostTest {};

TEST_F(GallerySteps, ByrefVariablesAndMemoryBlocks) {
    subhost::Ref picture = pictureOf(2, 2, {0x00FF0000, 0x00FF0000, 0x00000010, 0x00FFFFFF});
    subhost::StepsReport report;
    subhost::runSteps(plugin(), picture, {"CountColorsQVX(Nil, Nil, Nil, 0)"}, report);
    // count is 4 because it counts pixels; the picture has only three distinct colours. Each block
    // has room for 256 counters of four bytes, one for each value of a channel.
    EXPECT_EQ(report.printed, (std::vector<std::string>{
                                  "CountColorsQVX(Nil, Nil, Nil, 0): red = a memory block of 1024 bytes",
                                  "CountColorsQVX(Nil, Nil, Nil, 0): blue = a memory block of 1024 bytes",
                                  "CountColorsQVX(Nil, Nil, Nil, 0): green = a memory block of 1024 bytes",
                                  "CountColorsQVX(Nil, Nil, Nil, 0): count = 4"}));
    // A table that maps every value to 255 - value, from a file.
    std::string table;
    for (int i = 0; i < 256; ++i) table += static_cast<char>(255 - i);
    subhost::writeFileBytes("qvx_invert.lut", table);
    subhost::StepsReport transformed;
    subhost::runSteps(plugin(), picture, {"TransformColorsQVX(qvx_invert.lut, qvx_invert.lut, qvx_invert.lut, 0)"},
                      transformed);
    std::remove("qvx_invert.lut");
    EXPECT_EQ(transformed.printed.back(),
              "TransformColorsQVX(qvx_invert.lut, qvx_invert.lut, qvx_invert.lut, 0): count = 4");
    // Each channel v becomes 255 - v: 0x10 in blue turns into 0xEF while red and green go from 0
    // to 0xFF. The top byte stays 0, so the table is not applied to it.
    EXPECT_EQ(subhost::words(picture), (std::vector<uint32_t>{0x0000FFFF, 0x0000FFFF, 0x00FFFFEF, 0x00000000}));
}

TEST_F(GallerySteps, WrongValuesAreOneLineErrors) {
    subhost::Ref picture = pictureOf(1, 1, {0});
    const std::pair<const char*, const char*> cases[] = {
        {"CountColorsQVX(Nil, Nil, Nil, 1.5)",
         "CountColorsQVX: argument 4 (count as integer) needs an integer, not '1.5'"},
        {"CountColorsQVX(3, Nil, Nil, 0)",
         "CountColorsQVX: argument 1 (red as memoryblock) needs Nil (a new variable), not '3'"},
        {"TransformColorsQVX(\"x\", Nil, Nil, 0)",
         "TransformColorsQVX: argument 1 (red as memoryblock) needs a file, not '\"x\"'"},
        {"PaintDesktopQVX=1", "PaintDesktopQVX cannot be assigned to"},
    };
    for (const auto& c : cases) {
        subhost::StepsReport report;
        try {
            subhost::runSteps(plugin(), picture, {c.first}, report);
            // Reached only when runSteps returns without throwing.
            ADD_FAILURE() << c.first << " did not fail";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.second);
        }
    }
}

TEST_F(GallerySteps, GraphicsMethodsRunOnThePicturesGraphics) {
    subhost::Ref picture = pictureOf(2, 1, {0x00112233, 0x00445566});
    subhost::StepsReport report;
    subhost::runSteps(plugin(), picture, {"PaintDesktopQVX"}, report);
    // The step prints nothing, so the host's call counter is the sign that the drawing context was
    // asked for; the exact 1 needs a count that began at zero for this test.
    EXPECT_EQ(subhost::callCount("REALGraphicsDC"), 1);
    EXPECT_TRUE(report.printed.empty());
}

TEST_F(GallerySteps, PaletteInstancesShowTheirProperties) {
    subhost::Ref picture = pictureOf(1, 1, {0});
    subhost::StepsReport report;
    subhost::runSteps(plugin(), picture, {"NewPaletteQVX(16)"}, report);
    EXPECT_EQ(report.printed, std::vector<std::string>{"NewPaletteQVX(16) = a PaletteQVX (Count = 16)"});
    EXPECT_EQ(report.lastAnswer, "NewPaletteQVX(16) = a PaletteQVX (Count = 16)");
}

}  // namespace
