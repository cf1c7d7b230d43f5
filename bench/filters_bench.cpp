// The filter classes' runs over the whole picture: 5 x 5 matrix, separable
// convolution, 3D lookup, sepia, colour matrix, and the min/max search.
#include <array>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_picture.h"
#include "filters/colour_matrix_kernels.h"
#include "filters/convolution_kernels.h"
#include "filters/lut3d_kernels.h"
#include "filters/matrix_filter_kernels.h"
#include "filters/min_max_kernels.h"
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
constexpr double kBlurScale = 1.0 / 52;

// The bounds take in the whole picture, edges included, as the OpenCV peers filter whole matrices.
FilterBounds All(const BenchPicture& p) { return {0, 0, p.width, p.height}; }

void Matrix(benchmark::State& state) {
    // Source and destination are separate, so every iteration filters the original noise and not
    // an already blurred picture.
    BenchPicture source(state), destination(state);
    const MatrixFilter blur{kBlurWeights, 0, kBlurScale, true, true, true};
    TimePicture(state, source, [&] { ApplyMatrixFilter(source.view(), destination.view(), All(source), blur); });
}

void MatrixPeer(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    cv::Mat in = source.mat(), out = destination.mat(), kernel(5, 5, CV_32F);
    // Entry i goes to row i / 5, column i % 5: i = 7 is row 1, column 2, where weight 4 becomes 4
    // / 52, about 0.077. Skipped entries have to turn into 0, as OpenCV has no marker for them and
    // would weigh the pixel with 255.
    for (int i = 0; i < kMatrixEntries; ++i)
        kernel.at<float>(i / 5, i % 5) = kBlurWeights[i] >= kSkippedWeight ? 0.0f : static_cast<float>(kBlurWeights[i] * kBlurScale);
    // The depth of -1 keeps the source's 8 bits, so out fits as it is and is not allocated anew.
    TimePicture(state, source, [&] { cv::filter2D(in, out, -1, kernel); });
    state.SetLabel("cv::filter2D, 5 x 5 float kernel, 4 channels, borders reflected");
}

// Whole weights {1, 4, 6, 4, 1} over 16: the passes run in integers.
const double kTaps[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};

// A Gaussian of sigma 1 over five taps, normalised: no power of two makes these
// whole numbers, so the passes run in doubles.
const double* GaussianTaps() {
    // A local static is computed on the first call only and lives until the program ends, so the
    // returned pointer stays valid for the benchmarks.
    static const auto taps = [] {
        std::array<double, 5> t;
        double sum = 0.0;
        // The offsets from the centre run from -2 to 2, giving about 0.135, 0.607, 1, 0.607 and
        // 0.135 with a sum near 2.484.
        for (int k = 0; k < 5; ++k) sum += t[k] = std::exp(-0.5 * (k - 2) * (k - 2));
        // After the division the taps are about 0.054, 0.244, 0.403, 0.244 and 0.054. They add up
        // to one, so an even area keeps its brightness.
        for (double& v : t) v /= sum;
        return t;
    }();
    return taps.data();
}

// The handler's intermediate picture is made once here, as the host would make it.
void SeparableWith(benchmark::State& state, const double* taps) {
    BenchPicture source(state), middle(state), destination(state);
    // Only the three colour channels are asked for, while the OpenCV peer filters the spare byte
    // as well.
    const uint32_t all = kConvolveRed | kConvolveGreen | kConvolveBlue;
    TimePicture(state, source,
                [&] { ConvolveSeparable(source.view(), middle.view(), destination.view(), taps, taps, 5, all); });
}

void SeparablePeerWith(benchmark::State& state, const double* taps) {
    BenchPicture source(state), destination(state);
    cv::Mat in = source.mat(), out = destination.mat(), kernel(1, 5, CV_32F);
    // The taps are narrowed to float for OpenCV, while our passes are handed the doubles. One
    // kernel serves both rows and columns.
    for (int i = 0; i < 5; ++i) kernel.at<float>(0, i) = static_cast<float>(taps[i]);
    TimePicture(state, source, [&] { cv::sepFilter2D(in, out, -1, kernel, kernel); });
    state.SetLabel("cv::sepFilter2D, 5 float taps each way, 4 channels, borders reflected");
}

// A registered function can take nothing but the state, so these four wrappers bind the taps.
void Separable(benchmark::State& state) { SeparableWith(state, kTaps); }
void SeparablePeer(benchmark::State& state) { SeparablePeerWith(state, kTaps); }
void SeparableGeneral(benchmark::State& state) { SeparableWith(state, GaussianTaps()); }
void SeparableGeneralPeer(benchmark::State& state) { SeparablePeerWith(state, GaussianTaps()); }

void Lut3D(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    std::vector<double> table(kLut3DElements);
    for (int32_t r = 0; r < kLut3DPoints; ++r)
        for (int32_t g = 0; g < kLut3DPoints; ++g)
            for (int32_t b = 0; b < kLut3DPoints; ++b) {
                // Each output takes its value from another input's axis: first from green, then
                // blue, then red. At g = 3 the first output is 17 * 3 + 0.5 = 51.5.
                table[Lut3DIndex(r, g, b, 0)] = 17.0 * g + 0.5;  // a channel swap
                table[Lut3DIndex(r, g, b, 1)] = 17.0 * b + 0.5;
                table[Lut3DIndex(r, g, b, 2)] = 17.0 * r + 0.5;
            }
    // The table is filled before timing, so only the lookups are measured.
    TimePicture(state, source, [&] { MapThroughLut3D(source.view(), destination.view(), All(source), table.data()); });
}

// The weights add up to one, so grey stays within the range of a byte until the offsets are added.
constexpr double kLuma[3] = {0.299, 0.587, 0.114};  // red, green, blue
constexpr int32_t kSepiaOffsets[3] = {40, 20, -20};

void Sepia(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    TimePicture(state, source, [&] {
        // The tone is derived anew in each timed iteration, whereas the peer's matrix is made
        // beforehand.
        const SepiaTone tone{SepiaWeight(kLuma[0]), SepiaWeight(kLuma[1]), SepiaWeight(kLuma[2]),
                             kSepiaOffsets[0],      kSepiaOffsets[1],      kSepiaOffsets[2]};
        ApplySepiaTone(source.view(), destination.view(), All(source), tone);
    });
}

// Output rows B, G, R, spare of a 4 x 5 matrix over inputs B, G, R, spare, offset.
void SepiaPeer(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    cv::Mat in = source.mat(), out = destination.mat(), matrix = cv::Mat::zeros(4, 5, CV_32F);
    // The three colour rows share the same grey weights and differ in their offset alone. The
    // index 2 - c turns the red-first arrays into OpenCV's blue-first order: a grey of 100 gives
    // blue 80, green 120 and red 140. Row 3 stays zero, so the spare byte becomes 0.
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) matrix.at<float>(c, k) = static_cast<float>(kLuma[2 - k]);
        matrix.at<float>(c, 4) = static_cast<float>(kSepiaOffsets[2 - c]);
    }
    TimePicture(state, source, [&] { cv::transform(in, out, matrix); });
    state.SetLabel("cv::transform, 4 x 5 float matrix (grey plus offset per channel)");
}

const double kColourWeights[3][3] = {{0.393, 0.769, 0.189}, {0.349, 0.686, 0.168}, {0.272, 0.534, 0.131}};

void ColourMatrixRow(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    double entries[kColourMatrixEntries] = {};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) entries[y * kColourMatrixSide + x] = kColourWeights[y][x];
    // The two offsets sit outside the 3 x 3 weights: this one is added to the first input before
    // weighting, the next one to the third output after it.
    entries[0 * kColourMatrixSide + 3] = -8.0;  // an input offset
    entries[3 * kColourMatrixSide + 2] = 12.5;  // an output offset
    TimePicture(state, source, [&] {
        // ColourMatrixOf is called inside the timed body, so preparing the matrix counts in our
        // time.
        ApplyColourMatrix(source.view(), destination.view(), All(source), ColourMatrixOf(entries));
    });
}

void ColourMatrixPeer(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    cv::Mat in = source.mat(), out = destination.mat(), matrix = cv::Mat::zeros(4, 5, CV_32F);
    for (int c = 0; c < 3; ++c) {
        // Both indices are mirrored, because the weights are listed red first and OpenCV's
        // channels blue first.
        for (int k = 0; k < 3; ++k) matrix.at<float>(2 - c, 2 - k) = static_cast<float>(kColourWeights[c][k]);
        // OpenCV has only an output offset, so the input offset is multiplied out: w * (r - 8) = w
        // * r - 8 * w. Red gets -8 * 0.393 = -3.144, and blue gets -8 * 0.272 + 12.5 = 10.324.
        matrix.at<float>(2 - c, 4) = static_cast<float>(-8.0 * kColourWeights[c][0] + (c == 2 ? 12.5 : 0.0));
    }
    TimePicture(state, source, [&] { cv::transform(in, out, matrix); });
    state.SetLabel("cv::transform, 4 x 5 float matrix (3 x 3 weights plus offsets)");
}

void MinMax(benchmark::State& state) {
    BenchPicture picture(state);
    TimePicture(state, picture, [&] {
        // The search starts over in every iteration; with the previous extremes kept, later
        // iterations would find nothing new to record.
        MinMaxResult found = StartingExtremes();
        FindExtremes(picture.view(), kMinMaxAll, true, found);
        benchmark::DoNotOptimize(found);
    });
}

void MinMaxPeer(benchmark::State& state) {
    BenchPicture picture(state);
    cv::Mat m = picture.mat(), planes[4];
    TimePicture(state, picture, [&] {
        // The split also writes the spare plane, which is never searched. Its four planes are
        // allocated once and then reused.
        cv::split(m, planes);
        for (int c = 0; c < 3; ++c) {
            double low, high;
            cv::Point lowAt, highAt;
            cv::minMaxLoc(planes[c], &low, &high, &lowAt, &highAt);
            benchmark::DoNotOptimize(high);
        }
    });
    state.SetLabel("cv::split + cv::minMaxLoc per colour channel (no sum of the three)");
}

const BenchRow kFilterRows[] = {
    {"5 x 5 matrix filter", Matrix, MatrixPeer},
    {"separable 5-tap convolution", Separable, SeparablePeer},
    {"separable 5-tap convolution, general taps", SeparableGeneral, SeparableGeneralPeer},
    {"3D lookup 17^3", Lut3D, nullptr},
    {"sepia", Sepia, SepiaPeer},
    {"colour matrix", ColourMatrixRow, ColourMatrixPeer},
    {"min/max, all quantities", MinMax, MinMaxPeer},
};
QVX_BENCH_ROWS(kFilterRows);

}  // namespace
