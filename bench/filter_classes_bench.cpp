// The matrix filter (64-bit and 32-bit sums), sepia and the colour matrix, whole
// picture, beside MemoryCopy in the transforms benchmarks.
#include <cstdint>

#include "bench/bench_picture.h"
#include "filters/colour_matrix_kernels.h"
#include "filters/matrix_kernels.h"
#include "filters/sepia_kernels.h"

namespace {

// A 5 x 5 blur with the corners skipped; small enough for 32-bit sums.
const int32_t kBlurWeights[kMatrixEntries] = {
    255, 1, 2, 1, 255,  //
    1,   2, 4, 2, 1,    //
    2,   4, 8, 4, 2,    //
    1,   2, 4, 2, 1,    //
    255, 1, 2, 1, 255,
};

// The weights other than the 255 corners add up to 48, so a channel's sum is at most 48 x 255 =
// 12240, which fits 32 bits with plenty to spare.
const MatrixFilter kBlur{kBlurWeights, 0, 1.0 / 52, true, true, true};

// The kernel is a template argument, so both variants run through the same loop and differ in
// nothing but the function called.
template <void (*Kernel)(PixelView, PixelView, FilterBounds, const MatrixFilter&)>
void Matrix(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    const FilterBounds all{0, 0, source.width, source.height};
    for (auto _ : state) {
        Kernel(source.view(), destination.view(), all, kBlur);
        // Makes the compiler treat the destination's bytes as read, so the writes of an iteration
        // cannot be dropped.
        benchmark::ClobberMemory();
    }
    SetPictureBytes(state, source);
}

// Plain functions give each kernel a benchmark name of its own.
void MatrixRef(benchmark::State& state) { Matrix<MatrixFilter_ref>(state); }
void MatrixFast(benchmark::State& state) { Matrix<MatrixFilter_fast>(state); }

void Sepia(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    // The tone is prepared before the loop, so the loop times the pixel work alone.
    const SepiaTone tone{SepiaWeight(0.299), SepiaWeight(0.587), SepiaWeight(0.114), 40, 20, -20};
    const FilterBounds all{0, 0, source.width, source.height};
    for (auto _ : state) {
        SepiaTone_ref(source.view(), destination.view(), all, tone);
        benchmark::ClobberMemory();
    }
    SetPictureBytes(state, source);
}

void ColourMatrixMap(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    // Entries left unset stay zero. Cell (y, x) lies at y * kColourMatrixSide + x, which is why
    // the offsets below are written as row times side plus column.
    double entries[kColourMatrixEntries] = {};
    const double weights[3][3] = {{0.393, 0.769, 0.189}, {0.349, 0.686, 0.168}, {0.272, 0.534, 0.131}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) entries[y * kColourMatrixSide + x] = weights[y][x];
    entries[0 * kColourMatrixSide + 3] = -8.0;  // input offsets
    entries[3 * kColourMatrixSide + 2] = 12.5;  // an output offset
    // Converted once, outside the loop, so the conversion does not count towards the kernel's
    // time.
    const ColourMatrix matrix = ColourMatrixOf(entries);
    const FilterBounds all{0, 0, source.width, source.height};
    for (auto _ : state) {
        ColourMatrix_ref(source.view(), destination.view(), all, matrix);
        benchmark::ClobberMemory();
    }
    SetPictureBytes(state, source);
}

BENCHMARK(MatrixRef)->PICTURE_SIZES;
BENCHMARK(MatrixFast)->PICTURE_SIZES;
BENCHMARK(Sepia)->PICTURE_SIZES;
BENCHMARK(ColourMatrixMap)->PICTURE_SIZES;

}  // namespace
