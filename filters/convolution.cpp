#include "filters/convolution.h"

#include "filters/channel.h"

namespace {

// One output pixel from the window that starts at `window` and steps `stride`
// bytes per tap. Red is byte 2, green byte 1, blue byte 0 of every pixel.
inline uint32_t ConvolvePixel(const uint8_t* window, intptr_t stride, const double* taps, int32_t count,
                              uint32_t channels, uint32_t centre, uint32_t previous) {
    static const uint32_t kSelect[3] = {kConvolveBlue, kConvolveGreen, kConvolveRed};
    uint32_t result = previous & 0xFF000000u;
    for (int32_t byte = 0; byte < 3; ++byte) {
        uint32_t value;
        if (channels & kSelect[byte]) {
            const uint8_t* sample = window + byte;
            double sum = 0.0;
            for (int32_t k = 0; k < count; ++k, sample += stride) sum += static_cast<double>(*sample) * taps[k];
            value = ChannelFromDouble(sum);
        } else {
            value = (centre >> (8 * byte)) & 255;
        }
        result |= value << (8 * byte);
    }
    return result;
}

}  // namespace

void ConvolveRows(const PixelView& in, const PixelView& out, const double* taps, int32_t count, uint32_t channels) {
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

void ConvolveColumns(const PixelView& in, const PixelView& out, const double* taps, int32_t count,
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
