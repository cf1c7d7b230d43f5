// The loop over the whole vectors of every row that the vector forms of the pixel
// kernels share, with the operations they are written in. Included by the files of
// x86 forms only.
#pragma once

#include <cstdint>

#include "pixels/pixel_view.h"
#include "pixels/vector_ops.h"

// Calls op(target pixel, input pixels...) at every column of every row that
// starts a whole vector of N pixels; returns the first column left over, which
// the caller hands to its plain form. The views come by value, so that stores
// through the pixels cannot alias them and their rows are found once per row.
// Inlined into each caller, so that an AVX2 caller's AVX2 op is inlined in turn.
template <int32_t N, typename Op, typename... Inputs>
[[gnu::always_inline]] inline int32_t ForWholeVectors(const Op& op, PixelView target, Inputs... inputs) {
    const int32_t whole = target.width & -N;
    for (int32_t y = 0; y < target.height; ++y) {
        uint32_t* t = target.row(y);
        for (int32_t x = 0; x < whole; x += N) op(t + x, (static_cast<const uint32_t*>(inputs.row(y)) + x)...);
    }
    return whole;
}

// Stores op(the input vectors) at every whole vector of V of every row of target,
// then hands the columns left over to rest (the plain form) as views of their own.
template <typename V, typename Op, typename Rest, typename... Inputs>
[[gnu::always_inline]] inline void MapWholeVectors(const Op& op, const Rest& rest, const PixelView& target,
                                                   const Inputs&... inputs) {
    const int32_t whole = ForWholeVectors<kPixelsIn<V>>(
        [&op](uint32_t* t, auto... in) QVX_INLINE_LAMBDA { Store(t, op(Load<V>(in)...)); }, target, inputs...);
    rest(target.columnsFrom(whole), inputs.columnsFrom(whole)...);
}
