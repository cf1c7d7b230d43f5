#include "filters/matrix_filter_kernels.h"

#include "pixels/channel.h"

namespace {

constexpr int kReach = 2;  // neighbours on each side of the centre

template <typename Sum>
struct Tap {
    int32_t column, row;  // 0..4
    Sum weight;
};

uint32_t ScaledChannel(int64_t displaced, double scale) {
    if (scale == 1.0) return ClampChannel(displaced);
    return ChannelFromDouble(static_cast<double>(displaced) * scale);
}

// The filter with sums of type Sum, which the caller has made wide enough for
// every sum of the run.
template <typename Sum>
void FilterWithSums(PixelView source, PixelView destination, FilterBounds bounds, const MatrixFilter& filter) {
    // The inner part needs five columns and five rows; testing the width first also
    // keeps left + 2 from overflowing for bounds near the largest integer.
    if (bounds.right - bounds.left <= 2 * kReach || bounds.bottom - bounds.top <= 2 * kReach) return;

    Tap<Sum> taps[kMatrixEntries];
    int tapCount = 0;
    for (int32_t j = 0; j < kMatrixSide; ++j)
        for (int32_t k = 0; k < kMatrixSide; ++k) {
            int32_t weight = filter.weights[j * kMatrixSide + k];
            if (weight < kSkippedWeight) taps[tapCount++] = Tap<Sum>{k, j, weight};
        }

    const uint32_t selected = (filter.red ? 0xFFu << kRedShift : 0) | (filter.green ? 0xFFu << kGreenShift : 0) |
                              (filter.blue ? 0xFFu << kBlueShift : 0);
    const int channels = int{filter.red} + int{filter.green} + int{filter.blue};
    // What a written pixel keeps of its previous value: with one channel, all but
    // that byte; with two or three, only the unselected colour byte.
    const uint32_t kept = channels == 1 ? ~selected : 0xFFFFFFu & ~selected;
    const Sum displacement = filter.displacement;

    for (int32_t y = bounds.top + kReach; y < bounds.bottom - kReach; ++y) {
        const uint32_t* rows[kMatrixSide];
        for (int32_t j = 0; j < kMatrixSide; ++j) rows[j] = source.row(y - kReach + j);
        uint32_t* out = destination.row(y);
        for (int32_t x = bounds.left + kReach; x < bounds.right - kReach; ++x) {
            Sum red = 0, green = 0, blue = 0;
            for (int t = 0; t < tapCount; ++t) {
                uint32_t pixel = rows[taps[t].row][x - kReach + taps[t].column];
                red += taps[t].weight * static_cast<Sum>(RedOf(pixel));
                green += taps[t].weight * static_cast<Sum>(GreenOf(pixel));
                blue += taps[t].weight * static_cast<Sum>(BlueOf(pixel));
            }
            uint32_t value = PixelOf(ScaledChannel(red + displacement, filter.scale),
                                     ScaledChannel(green + displacement, filter.scale),
                                     ScaledChannel(blue + displacement, filter.scale));
            out[x] = (out[x] & kept) | (value & selected);
        }
    }
}

}  // namespace

void MatrixFilter_ref(PixelView source, PixelView destination, FilterBounds bounds, const MatrixFilter& filter) {
    FilterWithSums<int64_t>(source, destination, bounds, filter);
}

bool MatrixFitsInt32(const MatrixFilter& filter) {
    // Every partial sum and the displaced sum lie within 255 x (the sum of the
    // weights' sizes) + the displacement's size.
    int64_t bound = filter.displacement < 0 ? -int64_t{filter.displacement} : filter.displacement;
    for (int i = 0; i < kMatrixEntries; ++i) {
        int64_t weight = filter.weights[i];
        if (weight < kSkippedWeight) bound += 255 * (weight < 0 ? -weight : weight);
    }
    return bound <= INT32_MAX;
}

void MatrixFilter_int32(PixelView source, PixelView destination, FilterBounds bounds, const MatrixFilter& filter) {
    if (MatrixFitsInt32(filter))
        FilterWithSums<int32_t>(source, destination, bounds, filter);
    else
        FilterWithSums<int64_t>(source, destination, bounds, filter);
}

void ApplyMatrixFilter(PixelView source, PixelView destination, FilterBounds bounds, const MatrixFilter& filter) {
    Chosen<kMatrixFilterKernels>()(source, destination, bounds, filter);
}
