// The three-dimensional lookup and the separable convolution, whole picture.
#include "bench/bench_picture.h"
#include "filters/convolution.h"
#include "filters/lut3d.h"

namespace {

void Lut3D(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    std::vector<double> table(kLut3DElements);
    for (int32_t r = 0; r < kLut3DPoints; ++r)
        for (int32_t g = 0; g < kLut3DPoints; ++g)
            for (int32_t b = 0; b < kLut3DPoints; ++b) {
                table[Lut3DIndex(r, g, b, 0)] = 17.0 * g + 0.5;  // a channel swap
                table[Lut3DIndex(r, g, b, 1)] = 17.0 * b + 0.5;
                table[Lut3DIndex(r, g, b, 2)] = 17.0 * r + 0.5;
            }
    const FilterBounds all{0, 0, source.width, source.height};
    for (auto _ : state) {
        MapThroughLut3D(source.view(), destination.view(), all, table.data());
        benchmark::ClobberMemory();
    }
    SetPictureBytes(state, source);
}

void SeparableConvolution(benchmark::State& state) {
    BenchPicture source(state), middle(state), destination(state);
    const double taps[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
    const uint32_t all = kConvolveRed | kConvolveGreen | kConvolveBlue;
    for (auto _ : state) {
        ConvolveRows(source.view(), middle.view(), taps, 5, all);
        ConvolveColumns(middle.view(), destination.view(), taps, 5, all);
        benchmark::ClobberMemory();
    }
    SetPictureBytes(state, source);
}

BENCHMARK(Lut3D)->PICTURE_SIZES;
BENCHMARK(SeparableConvolution)->PICTURE_SIZES;

}  // namespace
