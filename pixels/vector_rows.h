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

// Targets of at least this many bytes are written around the caches: their lines
// are then never read in before being overwritten.
constexpr int64_t kTargetAroundCachesBytes = int64_t{8} << 20;

// Columns x0 .. x1 - 1 of row y as a view of one row.
inline PixelView RowPart(const PixelView& view, int32_t y, int32_t x0, int32_t x1) {
    return {reinterpret_cast<uint8_t*>(view.row(y) + x0), view.step, x1 - x0, 1};
}

// Stores op(the input vectors) at every whole vector of V of every row of target,
// then hands the columns left over to rest (the plain form) as views of their own.
// A large target is written in vectors that start on the vector's size, around the
// caches, each row's columns before the first and after the last to rest.
template <typename V, typename Op, typename Rest, typename... Inputs>
[[gnu::always_inline]] inline void MapWholeVectors(const Op& op, const Rest& rest, const PixelView& target,
                                                   const Inputs&... inputs) {
    constexpr int32_t n = kPixelsIn<V>;
    if (int64_t{target.width} * target.height * 4 >= kTargetAroundCachesBytes &&
        reinterpret_cast<uintptr_t>(target.firstRow) % 4 == 0 && target.step % 4 == 0) {
        for (int32_t y = 0; y < target.height; ++y) {
            const uintptr_t first = reinterpret_cast<uintptr_t>(target.row(y));
            const int32_t toBoundary = static_cast<int32_t>((0 - first) % sizeof(V) / 4);
            const int32_t head = toBoundary < target.width ? toBoundary : target.width;
            const int32_t end = head + ((target.width - head) & -n);
            ForWholeVectors<n>(
                [&op](uint32_t* at, auto... in) QVX_INLINE_LAMBDA { StoreAround(at, op(Load<V>(in)...)); },
                RowPart(target, y, head, end), RowPart(inputs, y, head, end)...);
            rest(RowPart(target, y, 0, head), RowPart(inputs, y, 0, head)...);
            rest(RowPart(target, y, end, target.width), RowPart(inputs, y, end, target.width)...);
        }
        _mm_sfence();
        return;
    }
    const int32_t whole = ForWholeVectors<n>(
        [&op](uint32_t* t, auto... in) QVX_INLINE_LAMBDA { Store(t, op(Load<V>(in)...)); }, target, inputs...);
    rest(target.columnsFrom(whole), inputs.columnsFrom(whole)...);
}
