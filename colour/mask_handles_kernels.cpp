/*
 * Copies an 8-bit mask from byte 3 into grey pixels, or from red bytes into byte 3. Both
 * directions complement with the same XOR, so swapping on the way out and back restores the mask.
 */
#include "colour/mask_handles_kernels.h"

#include <algorithm>

#include "pixels/channel.h"
#include "pixels/row_walker.h"

namespace {
// Swapping complements the 8-bit value: v XOR 255 is 255 - v.
uint32_t Flip(bool swap) { return swap ? 0xFFu : 0u; }
}  // namespace

void MaskToGrey(const PixelView& source, const PixelView& target, bool swap) {
    const uint32_t flip = Flip(swap);
    MapPixels(target, [flip](uint32_t pixel) {
        // With swap, 0x40 becomes 0xBF.
        uint32_t v = (pixel >> 24) ^ flip;
        return PixelOf(v, v, v);
    }, source);
}

void SetMaskFromRed(const PixelView& target, const PixelView& mask, bool swap) {
    const uint32_t flip = Flip(swap);
    // Starts at the target's first row and keeps its step; only the extent shrinks.
    const PixelView overlap{target.firstRow, target.step, std::min(target.width, mask.width),
                            std::min(target.height, mask.height)};
    MapPixels(overlap, [flip](uint32_t pixel, uint32_t maskPixel) {
        return (pixel & 0x00FFFFFFu) | ((RedOf(maskPixel) ^ flip) << 24);
    }, overlap, mask);
}
