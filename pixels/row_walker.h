// The one walk over the rows of a picture that every pixel kernel shares, plain
// and vector forms alike: steps of N pixels from the left of each row, and the
// columns left over at the end of the rows handed on as views of their own. A
// region of a picture is walked as a view of its own (RegionOf, filter_bounds.h).
// The vector forms add the store around the caches (vector_rows.h).
#pragma once

#include <cstdint>

#include "pixels/pixel_view.h"

// Columns x0 .. x1 - 1 of row y as a view of one row.
inline PixelView RowPart(const PixelView& view, int32_t y, int32_t x0, int32_t x1) {
    return {reinterpret_cast<uint8_t*>(view.row(y) + x0), view.step, x1 - x0, 1};
}

// For a walk that leaves no columns over.
struct NoColumnsLeft {
    template <typename... Views>
    void operator()(const Views&...) const {}
};

// Calls step(target pixels, input pixels...) at every column of every row that
// starts a whole run of N pixels, then rest(target, inputs...) once with the
// columns left over, if any. The inputs are views of the target's size and may be
// the target itself. The views come by value, so that stores through the pixels
// cannot alias them and their rows are found once per row. Inlined into each
// caller, so that a vector caller's step (marked QVX_INLINE_LAMBDA) is inlined in turn.
template <int32_t N, typename Step, typename Rest, typename... Inputs>
[[gnu::always_inline]] inline void WalkRows(const Step& step, const Rest& rest, PixelView target, Inputs... inputs) {
    if (!target.hasPixels()) return;
    const int32_t whole = target.width & -N;
    for (int32_t y = 0; y < target.height; ++y) {
        uint32_t* t = target.row(y);
        for (int32_t x = 0; x < whole; x += N) step(t + x, (static_cast<const uint32_t*>(inputs.row(y)) + x)...);
    }
    if (whole < target.width) rest(target.columnsFrom(whole), inputs.columnsFrom(whole)...);
}

// The plain form: every position of the target gets op(the input pixels at that
// position), rows in the view's order, left to right. Each position is read in
// full before it is written.
template <typename Op, typename... Inputs>
void MapPixels(const PixelView& target, Op op, const Inputs&... inputs) {
    WalkRows<1>([&op](uint32_t* t, const auto*... in) { *t = op(*in...); }, NoColumnsLeft{}, target, inputs...);
}
