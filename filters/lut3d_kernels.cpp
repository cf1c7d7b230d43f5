#include "filters/lut3d_kernels.h"

#include "pixels/channel.h"
#include "pixels/row_walker.h"

namespace {

// The four lattice points of a tetrahedron (element numbers of channel 0) and their
// weights, in the order their terms are added.
struct Tetrahedron {
    int32_t point[4];
    double weight[4];
};

Tetrahedron Choose(uint32_t red, uint32_t green, uint32_t blue) {
    const int32_t r0 = static_cast<int32_t>(red / 17), g0 = static_cast<int32_t>(green / 17),
                  b0 = static_cast<int32_t>(blue / 17);
    // Only 255 lies in cell 15, with fraction 0, so its upper point is never weighted.
    const int32_t r1 = r0 < 15 ? r0 + 1 : 15, g1 = g0 < 15 ? g0 + 1 : 15, b1 = b0 < 15 ? b0 + 1 : 15;
    const double fr = Lut3DFraction(red % 17), fg = Lut3DFraction(green % 17), fb = Lut3DFraction(blue % 17);
    auto at = [](int32_t r, int32_t g, int32_t b) { return Lut3DIndex(r, g, b, 0); };
    const int32_t p000 = at(r0, g0, b0), p111 = at(r1, g1, b1);
    // Every comparison is strict: equal fractions take the branch where it fails.
    if (fr > fg) {
        if (fg > fb) return {{at(r1, g0, b0), p000, at(r1, g1, b0), p111}, {fr - fg, 1 - fr, fg - fb, fb}};
        if (fr > fb) return {{at(r1, g0, b0), p000, at(r1, g0, b1), p111}, {fr - fb, 1 - fr, fb - fg, fg}};
        return {{at(r0, g0, b1), p000, at(r1, g0, b1), p111}, {fb - fr, 1 - fb, fr - fg, fg}};
    }
    if (fb > fg) return {{at(r0, g0, b1), p000, at(r0, g1, b1), p111}, {fb - fg, 1 - fb, fg - fr, fr}};
    if (fb > fr) return {{at(r0, g1, b0), p000, at(r0, g1, b1), p111}, {fg - fb, 1 - fg, fb - fr, fr}};
    return {{at(r0, g1, b0), p000, at(r1, g1, b0), p111}, {fg - fr, 1 - fg, fr - fb, fb}};
}

}  // namespace

double Lut3DFraction(uint32_t remainder) { return static_cast<double>(remainder) / 17.0; }

void MapThroughLut3D_ref(const PixelView& source, const PixelView& destination, FilterBounds bounds,
                     const double* table) {
    MapPixels(RegionOf(destination, bounds), [table](uint32_t pixel) {
        // One tetrahedron for the pixel, shared by its three output channels.
        const Tetrahedron t = Choose(RedOf(pixel), GreenOf(pixel), BlueOf(pixel));
        uint32_t channel[3];
        for (int32_t c = 0; c < 3; ++c) {
            double sum = t.weight[0] * table[t.point[0] + c] + t.weight[1] * table[t.point[1] + c];
            sum += t.weight[2] * table[t.point[2] + c];
            sum += t.weight[3] * table[t.point[3] + c];
            channel[c] = ChannelFromDouble(sum);
        }
        return PixelOf(channel[0], channel[1], channel[2]);
    }, RegionOf(source, bounds));
}

void MapThroughLut3D(const PixelView& source, const PixelView& destination, FilterBounds bounds,
                     const double* table) {
    Chosen<kLut3DKernels>()(source, destination, bounds, table);
}
