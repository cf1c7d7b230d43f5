#include "filters/convolution.h"

#include "pixels/cpu_level.h"

void ConvolveRows_ref(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                      uint32_t channels) {
    const int32_t half = count / 2;
    // Each output pixel depends only on the input, so rows may be walked in any order.
    for (int32_t y = 0; y < in.height; ++y) {
        const uint32_t* source = in.row(y);
        uint32_t* target = out.row(y);
        for (int32_t x = half; x <= in.width - 2 * half; ++x)
            target[x] = ConvolvePixel(reinterpret_cast<const uint8_t*>(source + x - half), 4, taps, count, channels,
                                      source[x], target[x]);
    }
}

void ConvolveColumns_ref(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                         uint32_t channels) {
    const int32_t half = count / 2;
    for (int32_t y = half; y <= in.height - 2 * half; ++y) {
        const uint8_t* window = reinterpret_cast<const uint8_t*>(in.row(y - half));
        const uint32_t* centre = in.row(y);
        uint32_t* target = out.row(y);
        for (int32_t x = 0; x < in.width; ++x)
            target[x] = ConvolvePixel(window + 4 * x, in.step, taps, count, channels, centre[x], target[x]);
    }
}

void ConvolveRows(const PixelView& in, const PixelView& out, const double* taps, int32_t count, uint32_t channels) {
    static const auto kernel = PickKernel(ConvolveRows_ref, ConvolveRows_sse2, ConvolveRows_avx2, ConvolveRows_avx512);
    kernel(in, out, taps, count, channels);
}

void ConvolveColumns(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
                     uint32_t channels) {
    static const auto kernel = PickKernel(ConvolveColumns_ref, ConvolveColumns_sse2, ConvolveColumns_avx2,
                                             ConvolveColumns_avx512);
    kernel(in, out, taps, count, channels);
}
