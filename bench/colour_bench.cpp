// In-place colour kernels beside a plain copy of the same picture (MemoryCopy in
// the transforms benchmarks).
#include "bench/bench_picture.h"
#include "colour/blend_kernels.h"
#include "colour/curve_kernels.h"

namespace {

void Curves(benchmark::State& state) {
    BenchPicture picture(state);
    ChannelTables t = TablesOf([](int ch) { return ContrastCurve(ch, 0.5); },
                               [](int ch) { return ContrastCurve(ch, 1.5); },
                               [](int ch) { return CustomCurve(ch, 0.7, 0.9); });
    for (auto _ : state) {
        MapChannels(picture.view(), t.red, t.green, t.blue, SpareByte::Keep);
        benchmark::ClobberMemory();
    }
    SetPictureBytes(state, picture);
}

void WeightedBlend(benchmark::State& state) {
    BenchPicture target(state), source(state), dest(state);
    int32_t fs, fd;
    BlendFactors(0.3, 0.7, fs, fd);
    for (auto _ : state) {
        Blend(target.view(), source.view(), fs, dest.view(), fd);
        benchmark::ClobberMemory();
    }
    SetPictureBytes(state, target);
}

void MaskBlend(benchmark::State& state) {
    BenchPicture target(state), source(state), dest(state), mask(state);
    for (auto _ : state) {
        BlendWithMask(target.view(), source.view(), dest.view(), mask.view());
        benchmark::ClobberMemory();
    }
    SetPictureBytes(state, target);
}

void TintPicture(benchmark::State& state) {
    BenchPicture picture(state);
    const TintWeights w = TintWeightsOf(0x4D961D, 0xFFE0B0);
    for (auto _ : state) {
        Tint(picture.view(), w);
        benchmark::ClobberMemory();
    }
    SetPictureBytes(state, picture);
}

BENCHMARK(Curves)->PICTURE_SIZES;
BENCHMARK(WeightedBlend)->PICTURE_SIZES;
BENCHMARK(MaskBlend)->PICTURE_SIZES;
BENCHMARK(TintPicture)->PICTURE_SIZES;

}  // namespace
