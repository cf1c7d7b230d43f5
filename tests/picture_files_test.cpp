// The command-line host's files: BMP round trips in every layout it writes,
// hostile BMP headers refused, PNG round trips where PNG is built in, and .cube
// tables resampled onto the lookup-table class's lattice.
#include <cstdio>
#include <stdexcept>

#include "host/cube_file.h"
#include "host/picture_files.h"
#include "tests/support.h"

using subhost::BmpOptions;
using subhost::Image;

namespace {

// 3 x 2 (odd width, so 24-bit rows carry padding), every pixel different.
Image sample() {
    // Pixels run row by row from the top, so (1, 1) is pixel 1 * 3 + 1 = 4, which is 0xFEDCBA.
    Image image;
    image.width = 3;
    image.height = 2;
    image.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFEDCBA, 0x000000};
    return image;
}

// Little-endian, as BMP header fields are. All four bytes must already lie inside b, since nothing
// is appended.
void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct BmpLayout {
    int bits;
    bool topDown;
};
// Named in the test's output, rather than printed byte by byte, padding included.
void PrintTo(const BmpLayout& layout, std::ostream* os) {
    *os << layout.bits << (layout.topDown ? " bits, top-down" : " bits, bottom-up");
}

class BmpRoundTrip : public ::testing::TestWithParam<BmpLayout> {};

TEST_P(BmpRoundTrip, GivesBackEveryPixel) {
    BmpOptions options{GetParam().bits, GetParam().topDown};
    std::vector<uint8_t> bytes = subhost::encodeBmp(sample(), options);
    // Rows are padded to a multiple of 4 bytes. At 24 bits, 3 pixels take 9 bytes and round up to
    // 12; at 32 bits they take 12 already. Either file is thus 14 + 40 header bytes plus 2 * 12,
    // 78 in all.
    int64_t stride = (3 * options.bitsPerPixel / 8 + 3) / 4 * 4;
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(54 + 2 * stride));
    // The first stored row is the top one only when top-down.
    uint32_t firstStored = bytes[54] | bytes[55] << 8 | bytes[56] << 16;
    // The bytes of a pixel are stored blue, green, red. A bottom-up file starts with the lower
    // row, whose first pixel is 0x123456.
    EXPECT_EQ(firstStored, options.topDown ? 0xFF0000u : 0x123456u);
    Image back = subhost::decodeBmp(bytes);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, sample().pixels);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpRoundTrip,
                         ::testing::Values(BmpLayout{24, false}, BmpLayout{24, true}, BmpLayout{32, false},
                                           BmpLayout{32, true}));

// Each case spoils one field of a good 24-bit file.
struct Spoilt {
    const char* what;
    std::size_t at;  // 4-byte field offset; 0 with `size` set truncates instead
    uint32_t value;
    std::size_t size;
};

TEST(BmpFiles, RefuseHostileHeaders) {
    const std::vector<uint8_t> good = subhost::encodeBmp(sample());
    // As a signed width, 0xFFFFFFFD is -3, and 0x80000000 is the one height that cannot be negated
    // in 32 bits. A height of 0x40000000 times the 12-byte row is 3 * 2^32, which a 32-bit product
    // would cut to 0, making the file seem long enough.
    const Spoilt cases[] = {
        {"pixels cut short", 0, 0, good.size() - 1},
        {"header only", 0, 0, 54},
        {"too short for a header", 0, 0, 20},
        {"data offset past the end", 10, 0xFFFFFF00u, 0},
        {"data offset inside the header", 10, 20, 0},
        {"huge width", 18, 0x7FFFFFFFu, 0},
        {"negative width", 18, 0xFFFFFFFDu, 0},
        {"zero height", 22, 0, 0},
        {"most negative height", 22, 0x80000000u, 0},
        {"tall enough to overflow 32 bits", 22, 0x40000000u, 0},
        {"8 bits per pixel", 28, 8, 0},  // compression, above it, stays 0
        {"run-length compressed", 30, 1, 0},
        {"info header larger than the file", 14, 0x10000, 0},
        {"info header too small", 14, 12, 0},
    };
    for (const Spoilt& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.size) bytes.resize(c.size);
        else put32(bytes, c.at, c.value);
        // An exception of another type fails the test, so a huge size must be refused before it
        // leads to a failed allocation.
        EXPECT_THROW(subhost::decodeBmp(bytes), std::runtime_error) << c.what;
    }
}

TEST(BmpFiles, ReadStandardChannelMasks) {
    std::vector<uint8_t> bytes = subhost::encodeBmp(sample(), {32, true});
    // BI_BITFIELDS with the masks after a 40-byte header, data moved past them.
    std::vector<uint8_t> masked(bytes.begin(), bytes.begin() + 54);
    for (uint32_t mask : {0xFF0000u, 0xFF00u, 0xFFu})
        for (int i = 0; i < 4; ++i) masked.push_back(static_cast<uint8_t>(mask >> (8 * i)));
    masked.insert(masked.end(), bytes.begin() + 54, bytes.end());
    // Field 10 is the data offset, now 54 + 3 * 4 = 66 because the masks lie in between. Field 30
    // is the compression, where 3 means BI_BITFIELDS.
    put32(masked, 10, 66);
    put32(masked, 30, 3);
    EXPECT_EQ(subhost::decodeBmp(masked).pixels, sample().pixels);
    put32(masked, 54, 0xFF);  // red and blue exchanged: not read
    EXPECT_THROW(subhost::decodeBmp(masked), std::runtime_error);
}

TEST(PngFiles, RoundTripWhereBuiltIn) {
    // The two branches check different promises, because reading PNG depends on the build while
    // writing must work in both.
    if (!subhost::pngSupported()) {
        // Written uncompressed, and not read back.
        subhost::writePictureFile("qvx_png_test.png", sample());
        std::vector<uint8_t> bytes = subhost::readFileBytes("qvx_png_test.png");
        EXPECT_EQ(bytes, subhost::encodeStoredPng(sample()));
        EXPECT_THROW(subhost::readPictureFile("qvx_png_test.png"), std::runtime_error);
        std::remove("qvx_png_test.png");
        return;
    }
    subhost::writePictureFile("qvx_png_test.png", sample());
    Image back = subhost::readPictureFile("qvx_png_test.png");
    std::remove("qvx_png_test.png");
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.pixels, sample().pixels);
}

TEST(PictureFiles, RefuseWhatIsNoPicture) {
    subhost::writeFileBytes("qvx_not_a_picture.bmp", "hello");
    EXPECT_THROW(subhost::readPictureFile("qvx_not_a_picture.bmp"), std::runtime_error);
    std::remove("qvx_not_a_picture.bmp");
    EXPECT_THROW(subhost::readPictureFile("qvx_no_such_file.bmp"), std::runtime_error);
    EXPECT_THROW(subhost::writePictureFile("qvx_picture.gif", sample()), std::runtime_error);
}

class PictureFileHost : public HostTest {};

TEST_F(PictureFileHost, PicturesCarryTheFilePixels) {
    subhost::Ref picture(subhost::pictureFromImage(sample()));
    EXPECT_EQ(subhost::colorAt(picture, 1, 1), 0xFEDCBAu);
    EXPECT_EQ(subhost::imageFromPicture(picture).pixels, sample().pixels);
}

// ---- .cube tables --------------------------------------------------------------

std::string cubeText(int size, double (*f)(double r, double g, double b, int channel), const std::string& extra = "") {
    // The extra text goes between the size line and the points, so a caller can add keywords
    // there. Red runs fastest and blue slowest, the point order of the .cube format.
    std::string text = "# made by the test\nTITLE \"t\"\nLUT_3D_SIZE " + std::to_string(size) + "\n" + extra;
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                double at[3] = {double(r) / (size - 1), double(g) / (size - 1), double(b) / (size - 1)};
                char line[96];
                // With 17 significant digits a double passes through text unchanged, which the
                // exact comparisons below need. Three such numbers take at most 3 * 24 characters,
                // so 96 is enough for the line.
                std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", f(at[0], at[1], at[2], 0),
                              f(at[0], at[1], at[2], 1), f(at[0], at[1], at[2], 2));
                text += line;
            }
    return text;
}

double identity(double r, double g, double b, int c) { return c == 0 ? r : c == 1 ? g : b; }
double swapRedBlue(double r, double g, double b, int c) { return c == 0 ? b : c == 1 ? g : r; }
double invert(double r, double g, double b, int c) { return 1 - identity(r, g, b, c); }

// Turns a lattice index into a channel value in steps of 17. Index 15 gives 255, and 16, which
// would give 272, is held at 255, so the last two points stand for the same value.
double channelValue(int index) { return index * 17 > 255 ? 255 : index * 17; }

struct CubeCase {
    const char* what;
    int size;
    double (*f)(double, double, double, int);
    // Expected lattice value from the point's own channel values.
    double (*expected)(double r, double g, double b, int channel);
};

// The table functions work on 0 to 1, as the file does, and the expected ones on 0 to 255, as the
// lattice does. Identity and swap only pick an argument and serve both scales; inversion needs 255
// in place of 1.
double expectIdentity(double r, double g, double b, int c) { return identity(r, g, b, c); }
double expectSwap(double r, double g, double b, int c) { return swapRedBlue(r, g, b, c); }
double expectInvert(double r, double g, double b, int c) { return 255 - identity(r, g, b, c); }

TEST(CubeFiles, ResampleExactlyOntoTheLattice) {
    const CubeCase cases[] = {
        {"identity, size 2", 2, identity, expectIdentity},
        {"identity, size 5", 5, identity, expectIdentity},
        {"identity, size 33", 33, identity, expectIdentity},
        {"red and blue swapped, size 3", 3, swapRedBlue, expectSwap},
        {"inverted, size 2", 2, invert, expectInvert},
    };
    for (const CubeCase& c : cases) {
        subhost::Cube cube = subhost::parseCube(cubeText(c.size, c.f));
        // Compares 17 * 17 * 17 points in 3 channels exactly, with no tolerance. The ASSERT stops
        // at the first mismatch instead of reporting up to 14739 of them.
        for (int r = 0; r < 17; ++r)
            for (int g = 0; g < 17; ++g)
                for (int b = 0; b < 17; ++b)
                    for (int x = 0; x < 3; ++x)
                        ASSERT_EQ(subhost::resampleCube(cube, r, g, b, x, 17),
                                  c.expected(channelValue(r), channelValue(g), channelValue(b), x))
                            << c.what << " at " << r << "," << g << "," << b << "," << x;
    }
}

TEST(CubeFiles, DomainAndInterpolationBetweenPoints) {
    // Red out = red in over the domain 0..2: channel value v stands for v / 255,
    // which lies at v / 510 of the way along the axis.
    subhost::Cube cube = subhost::parseCube(cubeText(2, identity, "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 1 1\n"));
    // Index 2 is channel value 34, which lies 34 / 510 of the way along; 255 times that is 17.
    EXPECT_EQ(subhost::resampleCube(cube, 2, 0, 0, 0, 17), 34.0 / 2);
    // Index 16 is 255, halfway along the axis. The expected 127.5 shows that resampling does not
    // round to whole values.
    EXPECT_EQ(subhost::resampleCube(cube, 16, 0, 0, 0, 17), 127.5);
    // A domain starting at 0.5: everything below it clamps to the first point.
    cube = subhost::parseCube(cubeText(2, identity, "DOMAIN_MIN 0.5 0 0\nDOMAIN_MAX 1 1 1\n"));
    // Index 3 is 51, or 0.2, below the domain's start; index 16 is 1.0, exactly its end.
    EXPECT_EQ(subhost::resampleCube(cube, 3, 0, 0, 0, 17), 0.0);
    EXPECT_EQ(subhost::resampleCube(cube, 16, 0, 0, 0, 17), 255.0);
    // Trilinear: halfway along every axis of a size-2 cube whose one corner is 1.
    std::string corner = "LUT_3D_SIZE 2\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n1 1 1\n";
    // The keyword follows the points here, so the parser must apply the domain wherever it stands.
    // The line of ones is the last point, the corner where all three axes are at their end.
    cube = subhost::parseCube(corner + "DOMAIN_MAX 2 2 2\n");
    // Index 15 stands for 255, halfway along each axis of 0..2: 1/8 of the corner.
    EXPECT_EQ(subhost::resampleCube(cube, 15, 15, 15, 1, 17), 255.0 / 8);
    // With blue at 0 the corner's weight is 1/2 * 1/2 * 0, so nothing of it is left.
    EXPECT_EQ(subhost::resampleCube(cube, 15, 15, 0, 1, 17), 0.0);
}

TEST(CubeFiles, RefuseMalformedTables) {
    // A good table of 8 points; a case built from it spoils one thing, so the refusal can be put
    // down to that.
    const std::string two = cubeText(2, identity);
    // In the empty domain case green runs from 0 to 0, an axis of no length along which no
    // position can be worked out.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no size", "0 0 0\n"},
        {"size 1", "LUT_3D_SIZE 1\n0 0 0\n"},
        {"size 66", "LUT_3D_SIZE 66\n"},
        {"a 1D table", "LUT_1D_SIZE 4\n"},
        {"a point short", two.substr(0, two.rfind("1 1 1"))},
        {"a point too many", two + "0 0 0\n"},
        {"two numbers on a line", "LUT_3D_SIZE 2\n0 0\n"},
        {"a word for a number", two + "0 x 0\n"},
        {"empty domain", two + "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 0 1\n"},
        {"size given twice", two + "LUT_3D_SIZE 2\n"},
    };
    for (const auto& c : cases) EXPECT_THROW(subhost::parseCube(c.text), std::runtime_error) << c.what;
}

}  // namespace
