// What every benchmark file shares: reproducible test pictures, the two picture
// sizes, OpenCV views of the same pixels, and the table of rows each file registers.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include <opencv2/core.hpp>

#include "pixels/pixel_view.h"

// A packed 32-bit picture, rows from the top, filled with reproducible noise.
struct BenchPicture {
    int32_t width, height;
    std::vector<uint32_t> words;
    BenchPicture(int32_t w, int32_t h) : width(w), height(h), words(static_cast<std::size_t>(w) * h) {
        uint32_t state = 12345;
        for (uint32_t& word : words) word = state = state * 1664525u + 1013904223u;
    }
    // The size the benchmark runs at (its two arguments).
    explicit BenchPicture(const benchmark::State& state)
        : BenchPicture(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))) {}
    PixelView view() { return {reinterpret_cast<uint8_t*>(words.data()), 4 * static_cast<intptr_t>(width), width, height}; }
    // The same pixels as OpenCV's 8-bit, 4-channel matrix (bytes B, G, R, spare).
    cv::Mat mat() { return cv::Mat(height, width, CV_8UC4, words.data()); }
};

// Processor time of this thread, in seconds.
inline double ThreadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Pictures from this size on are paired with a memcpy (see TimePicture).
constexpr std::size_t kPairedBytes = std::size_t{16} << 20;

// Runs body once per iteration; throughput is counted in the picture's bytes. A
// picture larger than the caches is then copied by memcpy into a buffer of its own,
// outside the timed part, and that copy's time is kept as the counter "memcpy_ms":
// the table divides each run by the copy made in the same moment, as the memory
// speed of a shared machine drifts between runs.
template <typename Body>
void TimePicture(benchmark::State& state, const BenchPicture& picture, Body body) {
    const std::size_t bytes = picture.words.size() * 4;
    const bool paired = bytes >= kPairedBytes;
    std::vector<uint32_t> copy(paired ? picture.words.size() : 0, 1);
    double copying = 0;
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
        if (paired) {
            state.PauseTiming();
            const double start = ThreadSeconds();
            std::memcpy(copy.data(), picture.words.data(), bytes);
            benchmark::ClobberMemory();
            copying += ThreadSeconds() - start;
            state.ResumeTiming();
        }
    }
    if (paired) state.counters["memcpy_ms"] = 1e3 * copying / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * picture.width * picture.height * 4);
}

using BenchFunction = void (*)(benchmark::State&);

// One row of the table: our code path and the best peer (null where there is
// none honest). They register as "<row>/ours" and "<row>/peer" at both picture
// sizes; a peer sets its label to what it runs, which the table's notes quote.
struct BenchRow {
    const char* row;
    BenchFunction ours;
    BenchFunction peer;
};

int RegisterRows(const BenchRow* rows, std::size_t count);

#define QVX_BENCH_ROWS(rows) \
    [[maybe_unused]] const int rows##Registered = RegisterRows(rows, sizeof(rows) / sizeof(rows[0]))
