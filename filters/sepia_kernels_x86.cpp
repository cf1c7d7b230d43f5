// Sepia toning with SSE2 and AVX2, four or eight pixels per step. A pixel word
// masked with 0x00FF00FF holds blue and red as two 16-bit numbers, and shifted
// right by 8 first, green and the spare byte; _mm_madd_epi16 with the weight
// pairs (blue, red) and (green, 0) gives each pixel's sum in one 32-bit lane.
#include "filters/sepia_kernels.h"
#include "pixels/vector_rows.h"

namespace {

struct Lanes {
    int32_t blueRed, greenSpare;        // weight pairs as madd takes them
    int32_t offsetBlue, offsetGreen, offsetRed;  // limited to +-65536
};

int32_t WeightPair(int32_t low, int32_t high) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) | static_cast<uint32_t>(high) << 16);
}

int32_t LimitedOffset(int32_t offset) { return offset > 65536 ? 65536 : offset < -65536 ? -65536 : offset; }

bool Fits16(int32_t weight) { return weight >= INT16_MIN && weight <= INT16_MAX; }

// False when a weight does not fit 16 bits.
bool LanesOf(const SepiaTone& tone, Lanes& lanes) {
    if (!Fits16(tone.weightRed) || !Fits16(tone.weightGreen) || !Fits16(tone.weightBlue)) return false;
    lanes = {WeightPair(tone.weightBlue, tone.weightRed), WeightPair(tone.weightGreen, 0),
             LimitedOffset(tone.offsetBlue), LimitedOffset(tone.offsetGreen), LimitedOffset(tone.offsetRed)};
    return true;
}

template <typename V>
[[gnu::always_inline]] inline void SepiaToneVectors(PixelView source, PixelView destination, FilterBounds bounds,
                                                    const SepiaTone& tone) {
    Lanes lanes;
    if (!LanesOf(tone, lanes)) return SepiaTone_ref(source, destination, bounds, tone);
    const V pairs = Splat<V>(0x00FF00FF), blueRed = Splat<V>(lanes.blueRed), greenSpare = Splat<V>(lanes.greenSpare),
            roundUp = Splat<V>(1023);
    const V offsetBlue = Splat<V>(lanes.offsetBlue), offsetGreen = Splat<V>(lanes.offsetGreen),
            offsetRed = Splat<V>(lanes.offsetRed), zero = Zero<V>();
    // Packs and unpacks work within 128-bit halves, each half four pixels. Through
    // the caches at every size: around them, 4096 x 3072 was measured a fifth slower.
    WalkRowsThroughCaches<kPixelsIn<V>>(
        [&](auto store, uint32_t* out, const uint32_t* in) QVX_INLINE_LAMBDA {
            const V p = Load<V>(in);
            const V sum = Add32(MultiplyAdd16(And(p, pairs), blueRed),
                                MultiplyAdd16(And(ShiftRight32<8>(p), pairs), greenSpare));
            // Toward zero: negative sums get 1023 added before the arithmetic shift.
            const V grey = ShiftRightSigned32<10>(Add32(sum, And(ShiftRightSigned32<31>(sum), roundUp)));
            // Saturating packs clamp to 0..255: bytes B0..B3 G0..G3 R0..R3 0 0 0 0,
            // then transposed into pixels.
            const V planes = PackUnsigned16(PackSigned32(Add32(grey, offsetBlue), Add32(grey, offsetGreen)),
                                            PackSigned32(Add32(grey, offsetRed), zero));
            store(out, PlanesToPixels(planes));
        },
        RegionRest(SepiaTone_ref, tone),
        RegionOf(destination, bounds), RegionOf(source, bounds));
}

}  // namespace

void SepiaTone_sse2(PixelView source, PixelView destination, FilterBounds bounds, const SepiaTone& tone) {
    SepiaToneVectors<__m128i>(source, destination, bounds, tone);
}

QVX_TARGET_AVX2 void SepiaTone_avx2(PixelView source, PixelView destination, FilterBounds bounds,
                                    const SepiaTone& tone) {
    SepiaToneVectors<__m256i>(source, destination, bounds, tone);
}
