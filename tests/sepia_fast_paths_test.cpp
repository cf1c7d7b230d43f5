// Sepia toning's vector variants against SepiaTone_ref: random pictures, regions,
// weights and offsets, the 16-bit edges of the weights, offsets far beyond a
// channel's range, and one picture as both source and destination.
#include <limits>

#include "filters/sepia_kernels.h"
#include "tests/filter_fast_paths.h"

namespace {

int32_t RandomWeight(CaseRandom& random) {
    static const int32_t kEdges[] = {0, 1024, -1024, 32767, -32768, 32768, -32769,
                                     std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    const uint32_t pick = random.next() % 4;
    if (pick == 0) return kEdges[random.next() % 9];
    if (pick == 1) return random.between(-32768, 32767);
    return random.between(-1500, 1500);
}

int32_t RandomOffset(CaseRandom& random) {
    static const int32_t kEdges[] = {0, 255, -255, 65536, -65536, 65537, -65537, 40000, -40000,
                                     std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    return random.next() % 3 == 0 ? kEdges[random.next() % 11] : random.between(-300, 300);
}

TEST(SepiaFastPaths, MatchTheReference) {
    ExpectVariantsMatchOnRandomCases(
        kSepiaKernels, 320,
        [](uint32_t, CaseRandom& random) {
            return SepiaTone{RandomWeight(random), RandomWeight(random), RandomWeight(random),
                             RandomOffset(random), RandomOffset(random), RandomOffset(random)};
        },
        DirectCall{}, true);
}

// Every pixel value of one channel against the largest 16-bit weights: negative
// sums truncate toward zero, not down, and land on every clamp.
TEST(SepiaFastPaths, TruncationAndClampsOverEveryChannelValue) {
    std::vector<uint32_t> line(256 * 3);
    for (uint32_t v = 0; v < 256; ++v) {
        line[v] = v << 16;
        line[256 + v] = v << 8 | 0xFF000000u;
        line[512 + v] = v;
    }
    const SepiaTone tones[] = {{-32768, -32768, -32768, 0, 0, 0},
                               {-1, -3, -1023, 1, 0, 255},
                               {32767, 32767, 32767, -8000, -65536, -65537},
                               {1025, -1025, 513, 100, -100, 7}};
    const PixelView in{reinterpret_cast<uint8_t*>(line.data()), 4 * 768, 768, 1};
    for (const SepiaTone& tone : tones) {
        SCOPED_TRACE(testing::Message() << tone.weightRed << " " << tone.offsetRed);
        ExpectVariantsMatchOnPicture(kSepiaKernels, in, tone);
    }
}

}  // namespace
