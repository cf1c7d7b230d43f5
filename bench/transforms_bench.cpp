// Right-angle turns, mirrors and the shear line, beside a plain copy of the same
// picture. Pictures are 32-bit, rows packed, as the host keeps them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "transforms/right_angle.h"
#include "transforms/shear.h"

namespace {

struct Picture {
    int32_t width, height;
    std::vector<uint32_t> words;
    Picture(int32_t w, int32_t h) : width(w), height(h), words(static_cast<std::size_t>(w) * h) {
        uint32_t state = 12345;
        for (uint32_t& word : words) word = state = state * 1664525u + 1013904223u;
    }
    PixelView view() { return {reinterpret_cast<uint8_t*>(words.data()), 4 * static_cast<intptr_t>(width), width, height}; }
};

void setBytes(benchmark::State& state, const Picture& p) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.width * p.height * 4);
}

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

#define SIZES Args({640, 480})->Args({4000, 3000})

BENCHMARK(MemoryCopy)->SIZES;
BENCHMARK(Turn<Rotate90Pixels, true>)->Name("Rotate90Pixels")->SIZES;
BENCHMARK(Turn<Rotate180Pixels, false>)->Name("Rotate180Pixels")->SIZES;
BENCHMARK(Turn<Rotate270Pixels, true>)->Name("Rotate270Pixels")->SIZES;
BENCHMARK(Turn<HMirrorPixels, false>)->Name("HMirrorPixels")->SIZES;
BENCHMARK(Turn<VMirrorPixels, false>)->Name("VMirrorPixels")->SIZES;
BENCHMARK(ShearRows)->SIZES;

}  // namespace
