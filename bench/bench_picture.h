// A packed 32-bit test picture for the benchmarks, filled with reproducible noise.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pixels/pixel_view.h"

struct BenchPicture {
    int32_t width, height;
    std::vector<uint32_t> words;
    BenchPicture(int32_t w, int32_t h) : width(w), height(h), words(static_cast<std::size_t>(w) * h) {
        uint32_t state = 12345;
        for (uint32_t& word : words) word = state = state * 1664525u + 1013904223u;
    }
    explicit BenchPicture(const benchmark::State& state)
        : BenchPicture(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))) {}
    PixelView view() { return {reinterpret_cast<uint8_t*>(words.data()), 4 * static_cast<intptr_t>(width), width, height}; }
};

inline void SetPictureBytes(benchmark::State& state, const BenchPicture& p) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.width * p.height * 4);
}

#define PICTURE_SIZES Args({640, 480})->Args({4000, 3000})
