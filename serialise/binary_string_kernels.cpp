#include "serialise/binary_string_kernels.h"

#include <cstring>

#include "pixels/cpu_level.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are read as little-endian values");

namespace {

// A pixel word 0xXXRRGGBB and its stored bytes R, G, B read as a little-endian
// value 0x00BBGGRR turn into each other by one byte swap and shift; the spare
// byte falls out on the way there and comes back as 0.
inline uint32_t storedOf(uint32_t word) { return __builtin_bswap32(word) >> 8; }
inline uint32_t wordOf(uint32_t stored) { return __builtin_bswap32(stored) >> 8; }

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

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
                store32(o, q0 | q1 << 24);
                store32(o + 4, q1 >> 8 | q2 << 16);
                store32(o + 8, q2 >> 16 | q3 << 8);
            }
        }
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
                p[1] = wordOf((w0 >> 24 | w1 << 8) & 0xFFFFFF);
                p[2] = wordOf((w1 >> 16 | w2 << 16) & 0xFFFFFF);
                p[3] = wordOf(w2 >> 8);
            }
        }
        for (; x < picture.width; ++x, in += 3)
            row[x] = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
    }
}

void PackRGB(const PixelView& picture, uint8_t* out) {
    static const auto kernel = PickKernel(PackRGB_ref, PackRGB_words, PackRGB_avx2);
    kernel(picture, out);
}

void UnpackRGB(const uint8_t* in, const PixelView& picture) {
    static const auto kernel = PickKernel(UnpackRGB_ref, UnpackRGB_words, UnpackRGB_avx2);
    kernel(in, picture);
}
