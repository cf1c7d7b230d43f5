// The one loop shape of the colour kernels: every position of a target view gets
// op(the input pixels at that position). All inputs have the target's size and
// may be the target itself, since each position is read in full before it is written.
#pragma once

#include <cstdint>
#include <tuple>

#include "pixels/pixel_view.h"

template <typename Op, typename... Inputs>
void MapPixels(const PixelView& target, Op op, const Inputs&... inputs) {
    for (int32_t y = 0; y < target.height; ++y) {
        uint32_t* t = target.row(y);
        std::tuple rows{static_cast<const uint32_t*>(inputs.row(y))...};
        for (int32_t x = 0; x < target.width; ++x)
            t[x] = std::apply([x, &op](const auto*... row) { return op(row[x]...); }, rows);
    }
}
