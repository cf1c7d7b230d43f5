// The row walk of the vector forms (row_walker.h) with the choice of store: a
// target large enough is written around the caches, in vectors that start on the
// vector's size. Included by the files of x86 forms only.
#pragma once

#include <cstdint>

#include "pixels/pixel_view.h"
#include "pixels/row_walker.h"
#include "pixels/vector_ops.h"

// Targets of at least this many bytes are written around the caches: their lines
// are then never read in before being overwritten.
constexpr int64_t kTargetAroundCachesBytes = int64_t{8} << 20;

// The two stores a step is given: store(at, vector).
struct StoreThroughCaches {
    template <typename V>
    [[gnu::always_inline]] void operator()(uint32_t* at, V v) const {
        Store(at, v);
    }
};
// To an address that is a multiple of the vector's size.
struct StoreAroundCaches {
    template <typename V>
    [[gnu::always_inline]] void operator()(uint32_t* at, V v) const {
        StoreAround(at, v);
    }
};

// The pixels from `first` up to the first address that is a multiple of `bytes` (a
// power of two), at most `width`: the head of a row walked in vectors on that size.
inline int32_t PixelsBeforeBoundary(const void* first, uintptr_t bytes, int32_t width) {
    const auto before = static_cast<int32_t>((0 - reinterpret_cast<uintptr_t>(first)) % bytes / 4);
    return before < width ? before : width;
}

// Whether a walk writes its target around the caches: when it is large and its
// pixels lie on whole words (as the host's always do).
inline bool WritesAroundCaches(const PixelView& target) {
    return int64_t{target.width} * target.height * 4 >= kTargetAroundCachesBytes &&
           reinterpret_cast<uintptr_t>(target.firstRow) % 4 == 0 && target.step % 4 == 0;
}

// WalkRows for a kernel that writes its target without reading it (other than
// through an input): step(store, target pixels, input pixels...) stores its results
// through `store`. A large target is walked around the caches: each row's runs of
// N start where the address is a multiple of Align pixels' bytes (the step's stores
// of vectors of that size or smaller then fall on their size), and the columns
// before the first run and after the last go to rest, as views of their own.
template <int32_t N, int32_t Align = N, typename Step, typename Rest, typename... Inputs>
[[gnu::always_inline]] inline void WalkRowsStoring(const Step& step, const Rest& rest, const PixelView& target,
                                                   const Inputs&... inputs) {
    static_assert(N % Align == 0, "runs keep the alignment of the first");
    if (WritesAroundCaches(target)) {
        const auto around = [&step](uint32_t* t, auto... in) QVX_INLINE_LAMBDA { step(StoreAroundCaches{}, t, in...); };
        for (int32_t y = 0; y < target.height; ++y) {
            const int32_t head = PixelsBeforeBoundary(target.row(y), 4 * Align, target.width);
            const int32_t end = head + ((target.width - head) & -N);
            WalkRows<N>(around, NoColumnsLeft{}, RowPart(target, y, head, end), RowPart(inputs, y, head, end)...);
            if (head > 0) rest(RowPart(target, y, 0, head), RowPart(inputs, y, 0, head)...);
            if (end < target.width) rest(RowPart(target, y, end, target.width), RowPart(inputs, y, end, target.width)...);
        }
        _mm_sfence();
        return;
    }
    WalkRows<N>([&step](uint32_t* t, auto... in) QVX_INLINE_LAMBDA { step(StoreThroughCaches{}, t, in...); }, rest,
                target, inputs...);
}

// The same walk with every target through the caches, for kernels where the store
// around them was measured slower (the sepia tone, the colour matrix, the 3D
// lookup): which store a family takes is its choice, by measurement.
template <int32_t N, typename Step, typename Rest, typename... Inputs>
[[gnu::always_inline]] inline void WalkRowsThroughCaches(const Step& step, const Rest& rest, const PixelView& target,
                                                         const Inputs&... inputs) {
    WalkRows<N>([&step](uint32_t* t, auto... in) QVX_INLINE_LAMBDA { step(StoreThroughCaches{}, t, in...); }, rest,
                target, inputs...);
}

// The map form: stores op(the input vectors of V) at every whole vector of every
// row of the target, the columns left over to rest (the plain form).
template <typename V, typename Op, typename Rest, typename... Inputs>
[[gnu::always_inline]] inline void MapWholeVectors(const Op& op, const Rest& rest, const PixelView& target,
                                                   const Inputs&... inputs) {
    WalkRowsStoring<kPixelsIn<V>>(
        [&op](auto store, uint32_t* t, auto... in) QVX_INLINE_LAMBDA { store(t, op(Load<V>(in)...)); }, rest, target,
        inputs...);
}
