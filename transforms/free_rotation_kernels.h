// Free rotation as pixel work: the quarter or half turn that leaves at most 45
// degrees either way, then three shears (rows, columns, rows). The pictures come
// from the caller one at a time, so that each scratch picture is given back as
// soon as the next stage has read it.
#pragma once

#include <cstdint>

#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

// Where a rotation's pictures come from. Views are in memory order (row 0 at the
// bottom as seen), rows of the width's 32-bit pixels.
class RotationPictures {
public:
    // A new picture of that size: its number (0, 1, ... in the order asked for)
    // and its view, or -1 when none can be made.
    virtual int32_t make(int32_t width, int32_t height, PixelView& view) = 0;
    // Gives back a scratch picture; the result (the last one made) is never given back.
    virtual void discard(int32_t picture) = 0;

protected:
    ~RotationPictures() = default;
};

// source in memory order; angle in (0, 360] and none of 90, 180, 270, in degrees,
// counterclockwise as seen. Below one degree the result is an unturned copy of the
// same size. True once the result, the last picture made, is complete; every
// other picture has then been given back. False when a picture could not be made;
// every picture made has then been given back.
using RotatePixelsKernel = bool(const PixelView& source, double angle, uint32_t background,
                                RotationPictures& pictures);
RotatePixelsKernel RotatePixels;
// The reference walks the pictures' columns side by side in the column stage; the
// tiled form shears them as rows of a scratch buffer that SSE2 transposes into
// and out of (with the same row kernel, so the same pixels).
RotatePixelsKernel RotatePixels_ref, RotatePixels_tiled;
inline constexpr KernelVariant<RotatePixelsKernel> kRotatePixelsKernels[] = {
    QVX_VARIANT(RotatePixels_ref, Scalar), QVX_VARIANT(RotatePixels_tiled, Sse2)};
