/*
 * Clips rectangles, complements pixels, counts them by colour or by channel value, and merges
 * channels from three pictures. The entry points at the end run the row that Chosen picks from a
 * kernel table; the _ref functions are the plain forms. Channel counting adds to the caller's
 * arrays, so these must hold valid totals beforehand. Its paired and narrow forms collect in
 * counters of their own and have to add these up before they return.
 */
#include "colour/invert_count_lookup_kernels.h"

#include <algorithm>
#include <memory>
#include <new>

#include "pixels/channel.h"
#include "pixels/filter_bounds.h"
#include "pixels/row_walker.h"

namespace {
// Raising the end to at least from turns an empty or negative span into from == to. With limit 10,
// start -5 and length 8 give 0..3, while start 12 and length 4 give 12..12.
void ClipSpan(int32_t start, int32_t length, int32_t limit, int32_t& from, int32_t& to) {
    int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + length, limit);
    from = std::max<int32_t>(start, 0);
    to = static_cast<int32_t>(std::max<int64_t>(end, from));
}
}  // namespace

PixelRect ClipRect(int32_t left, int32_t top, int32_t width, int32_t height, int32_t viewWidth,
                   int32_t viewHeight) {
    PixelRect r;
    ClipSpan(left, width, viewWidth, r.x0, r.x1);
    ClipSpan(top, height, viewHeight, r.y0, r.y1);
    return r;
}

void InvertRect_ref(const PixelView& view, PixelRect rect) {
    const PixelView region = RegionOf(view, {rect.x0, rect.y0, rect.x1, rect.y1});
    MapPixels(region, [](uint32_t p) { return ~p; }, region);
}

int32_t CountColor_ref(const PixelView& view, uint32_t color) {
    uint32_t count = 0;
    // Steps of one pixel leave no columns over, so the handler for the rest has nothing to do.
    WalkRows<1>([&count, color](const uint32_t* p) { count += (*p & 0xFFFFFFu) == color; }, NoColumnsLeft{}, view);
    return static_cast<int32_t>(count);
}

uint32_t CountChannels_ref(const PixelView& view, uint32_t red[256], uint32_t green[256], uint32_t blue[256]) {
    uint32_t count = 0;
    for (int32_t y = 0; y < view.height; ++y) {
        const uint32_t* row = view.row(y);
        for (int32_t x = 0; x < view.width; ++x) {
            uint32_t p = row[x];
            ++red[RedOf(p)];
            ++green[GreenOf(p)];
            ++blue[BlueOf(p)];
        }
        // Without the test a negative width would be cast to a huge count.
        if (view.width > 0) count += static_cast<uint32_t>(view.width);
    }
    return count;
}

void CombineChannels_ref(const PixelView& target, const PixelView& red, const PixelView& green, const PixelView& blue) {
    MapPixels(
        target, [](uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF0000u) | (g & 0x00FF00u) | (b & 0x0000FFu); },
        red, green, blue);
}

uint32_t CountChannels_pairs(const PixelView& view, uint32_t red[256], uint32_t green[256], uint32_t blue[256]) {
    // Two sets, for pixels in turn; each set's pairs of green and blue come first.
    std::unique_ptr<uint32_t[]> counts(new (std::nothrow) uint32_t[2 * (65536 + 256)]());
    // Nothing has been counted yet, so the plain form can start over without counting a pixel
    // twice.
    if (!counts) return CountChannels_ref(view, red, green, blue);
    // One block holds everything: the pair sets start at 0 and 65536, the red sets at 131072 and
    // 131328.
    uint32_t* const pairs[2] = {counts.get(), counts.get() + 65536};
    uint32_t* const reds[2] = {counts.get() + 2 * 65536, counts.get() + 2 * 65536 + 256};
    uint32_t count = 0;
    for (int32_t y = 0; y < view.height; ++y) {
        const uint32_t* row = view.row(y);
        for (int32_t x = 0; x < view.width; ++x) {
            const uint32_t p = row[x];
            ++reds[x & 1][RedOf(p)];
            // Pixel 0x123456 adds to pair 0x3456, later split into green 0x34 and blue 0x56.
            ++pairs[x & 1][p & 0xFFFF];
        }
        count += static_cast<uint32_t>(view.width);
    }
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint32_t both = pairs[0][v] + pairs[1][v];
        green[v >> 8] += both;
        blue[v & 0xFF] += both;
    }
    for (int v = 0; v < 256; ++v) red[v] += reds[0][v] + reds[1][v];
    return count;
}

uint32_t CountChannels_narrow(const PixelView& view, uint32_t red[256], uint32_t green[256], uint32_t blue[256]) {
    uint16_t counts[3][256] = {};
    uint32_t* const channels[3] = {red, green, blue};
    auto addUp = [&] {
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v) {
                channels[c][v] += counts[c][v];
                // Cleared so that the next addUp does not add the same counts again.
                counts[c][v] = 0;
            }
    };
    int32_t room = kNarrowCountPixels;  // pixels the counters take before they are added up
    uint32_t count = 0;
    for (int32_t y = 0; y < view.height; ++y) {
        const uint32_t* row = view.row(y);
        for (int32_t x = 0; x < view.width;) {
            // Room carries over from row to row. With rows of 40000 pixels the second row stops at
            // x = 25535, adds up, and goes on with its other 14465 pixels. Comparing width - x
            // with room keeps x + room from overflowing.
            const int32_t end = view.width - x < room ? view.width : x + room;
            room -= end - x;
            for (; x < end; ++x) {
                const uint32_t p = row[x];
                ++counts[0][RedOf(p)];
                ++counts[1][GreenOf(p)];
                ++counts[2][BlueOf(p)];
            }
            if (room == 0) {
                addUp();
                room = kNarrowCountPixels;
            }
        }
        if (view.width > 0) count += static_cast<uint32_t>(view.width);
    }
    // Brings in the pixels counted since the last full batch, which would otherwise be lost.
    addUp();
    return count;
}

void InvertRect(const PixelView& view, PixelRect rect) { Chosen<kInvertRectKernels>()(view, rect); }

int32_t CountColor(const PixelView& view, uint32_t color) { return Chosen<kCountColorKernels>()(view, color); }

const KernelVariant<CountChannelsKernel>& CountChannelsVariantFor(int64_t pixels,
                                                                  const KernelVariant<CountChannelsKernel>& chosen) {
    // 2048 x 2047 pixels get the reference, 2048 x 2048 keep the pairs. The result may refer to
    // chosen itself, so that row must outlive its use.
    if (chosen.fn == CountChannels_pairs && pixels < kChannelPairPixels) return kCountChannelsKernels[0];
    return chosen;
}

uint32_t CountChannels(const PixelView& view, uint32_t red[256], uint32_t green[256], uint32_t blue[256]) {
    // The paired form adds the width without testing it, so empty views must stop here.
    if (!view.hasPixels()) return 0;
    return CountChannelsVariantFor(int64_t{view.width} * view.height).fn(view, red, green, blue);
}

void CombineChannels(const PixelView& target, const PixelView& red, const PixelView& green, const PixelView& blue) {
    Chosen<kCombineChannelsKernels>()(target, red, green, blue);
}
