// Right-angle turns, mirrors and the shear line, beside a plain copy of the same
// picture. Pictures are 32-bit, rows packed, as the host keeps them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_picture.h"
#include "transforms/right_angle.h"
#include "transforms/shear.h"

namespace {

using Picture = BenchPicture;

void setBytes(benchmark::State& state, const Picture& p) { SetPictureBytes(state, p); }

void MemoryCopy(benchmark::State& state) {
    Picture source(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    Picture destination(source.width, source.height);
    for (auto _ : state) {
        std::memcpy(destination.words.data(), source.words.data(), source.words.size() * 4);
        benchmark::ClobberMemory();
    }
    setBytes(state, source);
}

template <PixelRoutine routine, bool exchangesSize>
void Turn(benchmark::State& state) {
    Picture source(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    Picture destination(exchangesSize ? source.height : source.width, exchangesSize ? source.width : source.height);
    for (auto _ : state) {
        routine(source.view(), destination.view());
        benchmark::ClobberMemory();
    }
    setBytes(state, source);
}

void ShearRows(benchmark::State& state) {
    Picture source(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    Picture destination(source.width + source.height / 4, source.height);
    for (auto _ : state) {
        for (int32_t y = 0; y < source.height; ++y)
            ShearLine(reinterpret_cast<const uint8_t*>(source.view().row(y)), 4, source.width,
                      reinterpret_cast<uint8_t*>(destination.view().row(y)), 4, destination.width, y / 4, 0.37,
                      0x123456);
        benchmark::ClobberMemory();
    }
    setBytes(state, source);
}

#define SIZES PICTURE_SIZES

BENCHMARK(MemoryCopy)->SIZES;
BENCHMARK(Turn<Rotate90Pixels, true>)->Name("Rotate90Pixels")->SIZES;
BENCHMARK(Turn<Rotate180Pixels, false>)->Name("Rotate180Pixels")->SIZES;
BENCHMARK(Turn<Rotate270Pixels, true>)->Name("Rotate270Pixels")->SIZES;
BENCHMARK(Turn<HMirrorPixels, false>)->Name("HMirrorPixels")->SIZES;
BENCHMARK(Turn<VMirrorPixels, false>)->Name("VMirrorPixels")->SIZES;
BENCHMARK(ShearRows)->SIZES;

}  // namespace
