// Colour families: curves and lookups, inversion, counting, recombination, the
// blends, tint and the embedded mask. Our rows run what the handlers run once the
// pictures are locked.
#include <algorithm>
#include <iterator>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_picture.h"
#include "colour/blend_kernels.h"
#include "colour/curves_kernels.h"
#include "colour/invert_count_lookup_kernels.h"
#include "colour/mask_handles_kernels.h"

namespace {

// The tables are made once per call, as the handlers make them.
void Curves(benchmark::State& state) {
    // The mapping is done in place, so each iteration starts from the bytes the last one left
    // rather than from fresh noise. The peer works the same way.
    BenchPicture picture(state);
    TimePicture(state, picture, [&] {
        // Building the tables is part of the timed body, while CurvesPeer makes its table before
        // the clock starts, so this row carries a cost that its peer does not.
        ChannelTables t = TablesOf([](int ch) { return ContrastCurve(ch, 0.5); },
                                   [](int ch) { return ContrastCurve(ch, 1.5); },
                                   [](int ch) { return ContrastCurve(ch, -0.3); });
        MapChannels(picture.view(), t.red, t.green, t.blue, SpareByte::Keep);
    });
}

// A 256-entry table of four channels, the spare one kept or zeroed.
cv::Mat LutOf(const ChannelTables& t, bool keepSpare) {
    // cv::LUT needs a table with either one channel or as many as the picture. Four channels let
    // each byte of a pixel go through its own column.
    cv::Mat lut(1, 256, CV_8UC4);
    // Entry i holds the results for input byte i in the matrix's order B, G, R, spare, so the blue
    // table comes first. With keepSpare the fourth column maps i to i; without it the spare byte
    // becomes 0 whatever it was.
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(t.blue[i], t.green[i], t.red[i], keepSpare ? i : 0);
    return lut;
}

void CurvesPeer(benchmark::State& state) {
    BenchPicture picture(state);
    // The matrix is a header over the picture's own words, not a copy, so picture has to outlive
    // it and whatever is written to m lands in picture.
    cv::Mat m = picture.mat();
    const cv::Mat lut = LutOf(TablesOf([](int ch) { return ContrastCurve(ch, 0.5); },
                                       [](int ch) { return ContrastCurve(ch, 1.5); },
                                       [](int ch) { return ContrastCurve(ch, -0.3); }),
                              true);
    // Source and destination are one matrix of fitting size and type, so OpenCV allocates no
    // output.
    TimePicture(state, picture, [&] { cv::LUT(m, lut, m); });
    state.SetLabel("cv::LUT, 4-channel table (spare byte mapped to itself), in place");
}

// Both lookup rows take their tables from here and so map the same values. The casts keep the low
// eight bits: in the last function 37 * 7 = 259 becomes 3.
ChannelTables SomeTables() {
    return TablesOf([](int ch) { return static_cast<uint8_t>(255 - ch); }, [](int ch) { return static_cast<uint8_t>(ch / 2); },
                    [](int ch) { return static_cast<uint8_t>(ch * 7); });
}

void ChannelLookups(benchmark::State& state) {
    BenchPicture picture(state);
    // Unlike in Curves, the tables are ready before the timing starts, so this row measures the
    // mapping alone.
    const ChannelTables t = SomeTables();
    TimePicture(state, picture, [&] { MapChannels(picture.view(), t.red, t.green, t.blue, SpareByte::Zero); });
}

void ChannelLookupsPeer(benchmark::State& state) {
    BenchPicture picture(state);
    cv::Mat m = picture.mat();
    // false zeroes the spare byte, to match SpareByte::Zero in our row.
    const cv::Mat lut = LutOf(SomeTables(), false);
    TimePicture(state, picture, [&] { cv::LUT(m, lut, m); });
    state.SetLabel("cv::LUT, 4-channel table (spare byte to 0), in place");
}

void Invert(benchmark::State& state) {
    BenchPicture picture(state);
    TimePicture(state, picture, [&] {
        // The rectangle starts at 0, 0 and has the picture's full size, so the same pixels are
        // covered as by the peer's whole matrix.
        InvertRect(picture.view(), ClipRect(0, 0, picture.width, picture.height, picture.width, picture.height));
    });
}

void InvertPeer(benchmark::State& state) {
    BenchPicture picture(state);
    cv::Mat m = picture.mat();
    // All four bytes of each pixel are flipped, the spare one included.
    TimePicture(state, picture, [&] { cv::bitwise_not(m, m); });
    state.SetLabel("cv::bitwise_not, in place");
}

// The handler then adds the 768 counters into its three blocks.
void Histograms(benchmark::State& state) {
    BenchPicture picture(state);
    TimePicture(state, picture, [&] {
        // The counters start from zero in every iteration, so counts do not pile up from one to
        // the next; clearing these 768 words is timed too.
        uint32_t red[256] = {}, green[256] = {}, blue[256] = {};
        benchmark::DoNotOptimize(CountChannels(picture.view(), red, green, blue));
    });
}

// The form the dispatch gives the other maker's processors (the paired counters on
// AMD's, the narrow ones elsewhere), as CountChannels would run it: each table
// shows both, whichever processor it was made on.
void HistogramsOtherMaker(benchmark::State& state) {
    BenchPicture picture(state);
    // Whatever this processor would run, the row takes a different form: narrow gives pairs, and
    // any other choice gives narrow.
    CountChannelsKernel* const otherForm =
        ChosenVariant<kCountChannelsKernels>().fn == CountChannels_narrow ? CountChannels_pairs : CountChannels_narrow;
    // The found entry is dereferenced directly, so both forms have to stay listed in
    // kCountChannelsKernels.
    const auto& variant = *std::find_if(std::begin(kCountChannelsKernels), std::end(kCountChannelsKernels),
                                        [&](const auto& v) { return v.fn == otherForm; });
    // The variant is settled once, ahead of the timing. The width is widened to 64 bits before the
    // multiplication, so the pixel count cannot overflow 32 bits.
    const auto& other = CountChannelsVariantFor(int64_t{picture.view().width} * picture.view().height, variant);
    TimePicture(state, picture, [&] {
        uint32_t red[256] = {}, green[256] = {}, blue[256] = {};
        benchmark::DoNotOptimize(other.fn(picture.view(), red, green, blue));
    });
}

void HistogramsPeer(benchmark::State& state) {
    BenchPicture picture(state);
    cv::Mat m = picture.mat(), histogram[3];
    const int bins = 256;
    // The upper bound is exclusive, so each of the 256 bins is one byte value wide and 255 falls
    // into the last bin.
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    TimePicture(state, picture, [&] {
        // Channels 0 to 2 are B, G and R; the spare byte is not counted. Each call walks the whole
        // picture again and, as accumulation is off by default, clears its histogram first.
        for (int channel = 0; channel < 3; ++channel)
            cv::calcHist(&m, 1, &channel, cv::Mat(), histogram[channel], 1, &bins, ranges);
    });
    state.SetLabel("cv::calcHist, once per channel (256 bins)");
}

constexpr uint32_t kCountedColour = 0x00A0B0C0;

void CountColour(benchmark::State& state) {
    BenchPicture picture(state);
    // Without DoNotOptimize the unused count could let the compiler drop the work.
    TimePicture(state, picture, [&] { benchmark::DoNotOptimize(CountColor(picture.view(), kCountedColour)); });
}

void CountColourPeer(benchmark::State& state) {
    BenchPicture picture(state);
    cv::Mat m = picture.mat(), matches;
    // Both bounds are inclusive, so equal values in B, G and R demand an exact match, while 0 to
    // 255 lets every spare byte through. The scalar lists blue first, hence 0xC0 before 0xA0.
    const cv::Scalar low(0xC0, 0xB0, 0xA0, 0), high(0xC0, 0xB0, 0xA0, 255);
    TimePicture(state, picture, [&] {
        // inRange writes one byte per pixel, 255 for a match and 0 otherwise, which a second pass
        // then counts. The matches matrix is allocated in the first iteration and reused
        // afterwards.
        cv::inRange(m, low, high, matches);
        benchmark::DoNotOptimize(cv::countNonZero(matches));
    });
    state.SetLabel("cv::inRange (spare byte any) + cv::countNonZero");
}

void Combine(benchmark::State& state) {
    // The four pictures hold equal noise but occupy separate memory, 48 MiB each at 4096 x 3072.
    // Throughput counts the target's bytes alone, although three sources are read as well.
    BenchPicture target(state), red(state), green(state), blue(state);
    TimePicture(state, target, [&] { CombineChannels(target.view(), red.view(), green.view(), blue.view()); });
}

void CombinePeer(benchmark::State& state) {
    BenchPicture target(state), red(state), green(state), blue(state);
    const cv::Mat in[3] = {red.mat(), green.mat(), blue.mat()};
    cv::Mat out = target.mat();
    // Source channels are numbered across all inputs, four to a picture: red has 0 to 3, green 4
    // to 7, blue 8 to 11. So 5 is the second channel of green, its G.
    const int fromTo[] = {2, 2, 5, 1, 8, 0};  // red's R, green's G, blue's B
    TimePicture(state, target, [&] { cv::mixChannels(in, 3, &out, 1, fromTo, 3); });
    state.SetLabel("cv::mixChannels, 3 sources (spare byte left as it was)");
}

void WeightedBlend(benchmark::State& state) {
    BenchPicture target(state), source(state), dest(state);
    TimePicture(state, target, [&] {
        int32_t fs, fd;
        // The factors become 307 and 716, far below the limit BlendFactors tests, so its answer
        // needs no check here. They add up to 1023, not 1024, so white blended with white gives
        // 255 * 1023 / 1024, cut to 254.
        BlendFactors(0.3, 0.7, fs, fd);
        Blend(target.view(), source.view(), fs, dest.view(), fd);
    });
}

void WeightedBlendPeer(benchmark::State& state) {
    BenchPicture target(state), source(state), dest(state);
    cv::Mat out = target.mat();
    // out already has the right size and type, so the result goes straight into target's words.
    TimePicture(state, target, [&] { cv::addWeighted(source.mat(), 0.3, dest.mat(), 0.7, 0, out); });
    state.SetLabel("cv::addWeighted, 4 channels, rounded and saturated");
}

void MaskBlend(benchmark::State& state) {
    BenchPicture target(state), source(state), dest(state), mask(state);
    TimePicture(state, target, [&] { BlendWithMask(target.view(), source.view(), dest.view(), mask.view()); });
}

void MaskBlendPeer(benchmark::State& state) {
    BenchPicture target(state), source(state), dest(state), mask(state);
    cv::Mat red, sourceWeights, destWeights, out = target.mat();
    cv::extractChannel(mask.mat(), red, 2);
    // Red 51 gives dest a weight of 0.2, and the next line leaves 0.8 for source, so the two
    // weights of a pixel add up to one.
    red.convertTo(destWeights, CV_32F, 1 / 255.0);
    sourceWeights = 1.0 - destWeights;
    TimePicture(state, target, [&] { cv::blendLinear(source.mat(), dest.mat(), sourceWeights, destWeights, out); });
    state.SetLabel("cv::blendLinear, float weights from the mask made beforehand (not timed)");
}

// Both tint rows read these weights. The grey bytes 77, 150 and 29 are each divided by 255, so a
// white pixel has a grey of 256, not 255.
const TintWeights kTint = TintWeightsOf(0x4D961D, 0xFFE0B0);

void TintRow(benchmark::State& state) {
    BenchPicture picture(state);
    TimePicture(state, picture, [&] { Tint(picture.view(), kTint); });
}

void TintPeer(benchmark::State& state) {
    BenchPicture picture(state);
    cv::Mat m = picture.mat();
    const double grey[3] = {kTint.wb, kTint.wg, kTint.wr}, tint[3] = {kTint.tb, kTint.tg, kTint.tr};
    // The last row stays zero, so the spare byte comes out as 0. Four rows also keep the output at
    // four channels, which working in place requires.
    cv::Mat matrix = cv::Mat::zeros(4, 4, CV_32F);
    // Each entry multiplies one output's tint by one input's grey weight, which folds the two
    // steps into a single matrix. Both arrays run blue, green, red; red's share in the red output
    // is 1 * 77 / 255, about 0.302.
    for (int out = 0; out < 3; ++out)
        for (int in = 0; in < 3; ++in) matrix.at<float>(out, in) = static_cast<float>(tint[out] * grey[in]);
    TimePicture(state, picture, [&] { cv::transform(m, m, matrix); });
    state.SetLabel("cv::transform, 4 x 4 float matrix (grey times tint), in place");
}

void MaskToGreyRow(benchmark::State& state) {
    BenchPicture source(state), target(state);
    TimePicture(state, source, [&] { MaskToGrey(source.view(), target.view(), false); });
}

void MaskToGreyPeer(benchmark::State& state) {
    BenchPicture source(state), target(state);
    cv::Mat in = source.mat(), out = target.mat();
    const int fromTo[] = {3, 0, 3, 1, 3, 2};
    TimePicture(state, source, [&] { cv::mixChannels(&in, 1, &out, 1, fromTo, 3); });
    state.SetLabel("cv::mixChannels, spare byte to B, G, R (spare byte left as it was)");
}

void SetMaskRow(benchmark::State& state) {
    BenchPicture target(state), mask(state);
    TimePicture(state, target, [&] { SetMaskFromRed(target.view(), mask.view(), false); });
}

void SetMaskPeer(benchmark::State& state) {
    BenchPicture target(state), mask(state);
    cv::Mat in = mask.mat(), out = target.mat();
    // Only channel 3 of the target is written; its colour bytes stay as they were.
    const int fromTo[] = {2, 3};
    TimePicture(state, target, [&] { cv::mixChannels(&in, 1, &out, 1, fromTo, 1); });
    state.SetLabel("cv::mixChannels, mask's R to the spare byte");
}

const BenchRow kColourRows[] = {
    {"per-channel curves", Curves, CurvesPeer},
    {"channel lookups", ChannelLookups, ChannelLookupsPeer},
    {"invert", Invert, InvertPeer},
    {"three histograms", Histograms, HistogramsPeer},
    {"three histograms, the other maker's form", HistogramsOtherMaker, nullptr},
    {"colour counting", CountColour, CountColourPeer},
    {"combine", Combine, CombinePeer},
    {"weighted blend", WeightedBlend, WeightedBlendPeer},
    {"mask blend", MaskBlend, MaskBlendPeer},
    {"tint", TintRow, TintPeer},
    {"embedded mask, read", MaskToGreyRow, MaskToGreyPeer},
    {"embedded mask, write", SetMaskRow, SetMaskPeer},
};
// The registration runs while static objects are initialised, so the rows are known before main
// starts the benchmarks. A null peer is passed over by RegisterRows and leaves a row with its
// "/ours" entry alone.
QVX_BENCH_ROWS(kColourRows);

}  // namespace
