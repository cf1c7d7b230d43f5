/*
 * Converts pictures between rows of 32-bit pixel words and a byte string holding a big-endian
 * header and packed red, green, blue bytes. To write, a caller sizes its buffer with
 * BinaryStringLength and then has WriteBinaryString fill in the header and the pixels. To read,
 * ReadBinaryStringHeader has to accept the string first, because the unpacking kernels take their
 * sizes from the view and check no length themselves. PackRGB and UnpackRGB run the kernel that
 * Chosen picks from the tables.
 */
#include "serialise/binary_string_kernels.h"

#include <cstring>


// load32 and store32 copy words in memory order, so the shifts in the word kernels put red at the
// lowest address only on a little-endian machine.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are read as little-endian values");

namespace {

constexpr uint8_t kMagic[4] = {'P', 'P', 'I', 'C'};
constexpr uint32_t kStoredDepth = 32;

void putBigEndian(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

uint32_t getBigEndian(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
           static_cast<uint32_t>(in[2]) << 8 | in[3];
}

// A pixel word 0xXXRRGGBB and its stored bytes R, G, B read as a little-endian
// value 0x00BBGGRR turn into each other by one byte swap and shift; the spare
// byte falls out on the way there and comes back as 0.
inline uint32_t storedOf(uint32_t word) { return __builtin_bswap32(word) >> 8; }
// Stored bytes 11 22 33 load as 0x00332211; the swap gives 0x11223300 and the shift 0x00112233,
// red back in bits 16 to 23.
inline uint32_t wordOf(uint32_t stored) { return __builtin_bswap32(stored) >> 8; }

// Three-byte pixels put most words at addresses that are not multiples of four, so memcpy is used
// in place of a pointer cast.
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

int64_t BinaryStringLength(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return -1;
    // Both factors are below 2^31, so the product of the three fits 64 unsigned bits.
    uint64_t pixels = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
    uint64_t total = kBinaryStringHeaderBytes + pixels * 3;
    // 715827869 pixels give exactly INT32_MAX and pass; one pixel more gives -1.
    return total > INT32_MAX ? -1 : static_cast<int64_t>(total);
}

void WriteBinaryStringHeader(uint8_t* out, int32_t width, int32_t height) {
    // Clearing first is what leaves bytes 24 to 39 zero, since no later line writes them.
    std::memset(out, 0, kBinaryStringHeaderBytes);
    std::memcpy(out, kMagic, 4);
    // For a size that BinaryStringLength refuses this would store -1 as 0xFFFFFFFF, so callers
    // check the length beforehand.
    putBigEndian(out + 4, static_cast<uint32_t>(BinaryStringLength(width, height)));
    putBigEndian(out + 8, static_cast<uint32_t>(width));
    putBigEndian(out + 12, static_cast<uint32_t>(height));
    putBigEndian(out + 16, kStoredDepth);
    putBigEndian(out + 20, kBinaryStringHeaderBytes);
}

bool ReadBinaryStringHeader(const uint8_t* bytes, int32_t length, BinaryStringHeader& header) {
    if (!bytes || length < kBinaryStringHeaderBytes) return false;
    if (std::memcmp(bytes, kMagic, 4) != 0) return false;
    // Equality, not a lower bound: a string cut short and one with extra bytes appended are both
    // rejected.
    if (getBigEndian(bytes + 4) != static_cast<uint32_t>(length)) return false;
    uint32_t width = getBigEndian(bytes + 8), height = getBigEndian(bytes + 12), offset = getBigEndian(bytes + 20);
    // Keeps the casts to int32_t below from turning negative and the 64-bit product of the two
    // sizes and 3 from overflowing.
    if (width > INT32_MAX || height > INT32_MAX) return false;
    // An offset above 40 is accepted and the gap skipped. One past the end must be refused here,
    // or the unsigned subtraction below would wrap to a huge allowance.
    if (offset < static_cast<uint32_t>(kBinaryStringHeaderBytes) || offset > static_cast<uint32_t>(length))
        return false;
    uint64_t data = uint64_t{width} * height * 3;
    // A 2 by 3 picture needs 18 bytes: with length 58 and offset 40 exactly 18 remain and it
    // passes, with offset 41 only 17 remain and it fails.
    if (data > static_cast<uint32_t>(length) - offset) return false;
    // The caller's header is assigned only on success; a rejected string leaves it as it was.
    header = {static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(offset)};
    return true;
}

void PackRGB_ref(const PixelView& picture, uint8_t* out) {
    if (picture.width <= 0) return;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint32_t* row = picture.row(y);
        for (int32_t x = 0; x < picture.width; ++x) {
            *out++ = static_cast<uint8_t>(row[x] >> 16);
            *out++ = static_cast<uint8_t>(row[x] >> 8);
            *out++ = static_cast<uint8_t>(row[x]);
        }
    }
}

void UnpackRGB_ref(const uint8_t* in, const PixelView& picture) {
    if (picture.width <= 0) return;
    for (int32_t y = 0; y < picture.height; ++y) {
        uint32_t* row = picture.row(y);
        for (int32_t x = 0; x < picture.width; ++x, in += 3)
            row[x] = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
    }
}

// Eight pixels per step as six 32-bit words of output (four pixels make three
// words), then one pixel at a time for the rest of the row.
void PackRGB_words(const PixelView& picture, uint8_t* out) {
    if (picture.width <= 0) return;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint32_t* row = picture.row(y);
        int32_t x = 0;
        for (; x + 8 <= picture.width; x += 8, out += 24) {
            for (int half = 0; half < 2; ++half) {
                const uint32_t* p = row + x + 4 * half;
                uint32_t q0 = storedOf(p[0]), q1 = storedOf(p[1]), q2 = storedOf(p[2]), q3 = storedOf(p[3]);
                uint8_t* o = out + 12 * half;
                // Pixels 11 22 33 and 44 55 66 are q0 = 0x00332211 and q1 = 0x00665544; the word
                // 0x44332211 is stored as 11 22 33 44, and q1's other two bytes open the next
                // word.
                store32(o, q0 | q1 << 24);
                store32(o + 4, q1 >> 8 | q2 << 16);
                store32(o + 8, q2 >> 16 | q3 << 8);
            }
        }
        // The last width % 8 pixels go bytewise, so nothing is written beyond the row's own bytes
        // and the next row follows directly.
        for (; x < picture.width; ++x, out += 3) {
            out[0] = static_cast<uint8_t>(row[x] >> 16);
            out[1] = static_cast<uint8_t>(row[x] >> 8);
            out[2] = static_cast<uint8_t>(row[x]);
        }
    }
}

void UnpackRGB_words(const uint8_t* in, const PixelView& picture) {
    if (picture.width <= 0) return;
    for (int32_t y = 0; y < picture.height; ++y) {
        uint32_t* row = picture.row(y);
        int32_t x = 0;
        for (; x + 8 <= picture.width; x += 8, in += 24) {
            for (int half = 0; half < 2; ++half) {
                const uint8_t* i = in + 12 * half;
                uint32_t w0 = load32(i), w1 = load32(i + 4), w2 = load32(i + 8);
                uint32_t* p = row + x + 4 * half;
                p[0] = wordOf(w0 & 0xFFFFFF);
                // This pixel straddles two words: red is the top byte of w0, green and blue are
                // the low two bytes of w1.
                p[1] = wordOf((w0 >> 24 | w1 << 8) & 0xFFFFFF);
                p[2] = wordOf((w1 >> 16 | w2 << 16) & 0xFFFFFF);
                p[3] = wordOf(w2 >> 8);
            }
        }
        for (; x < picture.width; ++x, in += 3)
            row[x] = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
    }
}

// The choice of kernel must not show in the result, so a change to one variant's output has to be
// made in them all.
void PackRGB(const PixelView& picture, uint8_t* out) {
    Chosen<kPackRGBKernels>()(picture, out);
}

void UnpackRGB(const uint8_t* in, const PixelView& picture) {
    Chosen<kUnpackRGBKernels>()(in, picture);
}

void WriteBinaryString(const PixelView& picture, uint8_t* out) {
    WriteBinaryStringHeader(out, picture.width, picture.height);
    PackRGB(picture, out + kBinaryStringHeaderBytes);
}
