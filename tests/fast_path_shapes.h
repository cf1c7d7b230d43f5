// The picture shapes every fast-path test runs: widths 1 to 67 over one to three
// rows, and some larger, with padded rows and every other one walked bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/kernel_equivalence.h"

struct Shape {
    int32_t width, height, padding;
    bool bottomUp;
};

inline std::vector<Shape> EquivalenceShapes() {
    std::vector<Shape> shapes;
    for (int32_t height = 1; height <= 3; ++height)
        for (int32_t width = 1; width <= 67; ++width)
            shapes.push_back({width, height, (width + height) % 5, (width + height) % 2 == 1});
    for (Shape s : {Shape{131, 17, 3, false}, Shape{257, 9, 0, true}, Shape{64, 64, 0, false}, Shape{99, 45, 7, true},
                    Shape{1000, 4, 1, false}, Shape{150, 133, 2, true}})
        shapes.push_back(s);
    return shapes;
}

// Those and two targets of 8 MB and more, which the walkers write around the
// caches: one with rows a multiple of 32 bytes apart, one bottom-up with rows an
// odd number of pixels apart, so that its rows start at every pixel of a vector.
inline std::vector<Shape> ShapesWithLargeTargets() {
    std::vector<Shape> shapes = EquivalenceShapes();
    shapes.push_back({2048, 1024, 0, false});
    shapes.push_back({2051, 1025, 2, true});
    return shapes;
}

// The view of a picture in the walk the shape asks for.
inline PixelView ViewOf(GuardedPicture& picture, const Shape& shape) {
    return shape.bottomUp ? picture.bottomUpView() : picture.view();
}

// What a test prints to replay a failing case.
#define QVX_CASE_TRACE(variant, index, shape)                                                                          \
    SCOPED_TRACE(::testing::Message() << (variant) << " case " << (index) << ": " << (shape).width << " x "            \
                                      << (shape).height << " padding " << (shape).padding                              \
                                      << ((shape).bottomUp ? " bottom-up" : ""))

// Runs a kernel variant and its reference on two equal sets of 1 + inputs pictures per
// shape (the target first), every third case in place (the target is the first
// input), and compares every pixel and guard word of the sets.
template <typename Run>
inline void CompareOverShapes(const char* variant, int inputs, Run run,
                              const std::vector<Shape>& shapes = EquivalenceShapes()) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape& s = shapes[i];
        QVX_CASE_TRACE(variant, i, s);
        const bool inPlace = i % 3 == 0;
        std::vector<GuardedPicture> fast, plain;
        for (int k = 0; k <= inputs; ++k) {
            fast.emplace_back(s.width, s.height, s.padding, static_cast<uint32_t>(8 * i + k));
            plain.emplace_back(s.width, s.height, s.padding, static_cast<uint32_t>(8 * i + k));
        }
        auto views = [&](std::vector<GuardedPicture>& set) {
            std::vector<PixelView> v;
            for (GuardedPicture& p : set) v.push_back(ViewOf(p, s));
            if (inPlace && v.size() > 1) v[0] = v[1];
            return v;
        };
        CaseRandom random(static_cast<uint32_t>(i));
        run(static_cast<int>(i), random, views(fast), views(plain));
        for (int k = 0; k <= inputs; ++k) {
            ASSERT_EQ(fast[k].pixels(), plain[k].pixels()) << "picture " << k;
            ASSERT_TRUE(fast[k].guardsIntact()) << "picture " << k;
        }
    }
}

// Every variant of a table whose kernels take a target and three input pictures
// and nothing else, against the table's reference, over the shapes with large
// targets.
template <std::size_t N>
void CompareThreeInputVariantsOverShapes(const KernelVariant<ThreeInputKernel> (&table)[N]) {
    for (const auto& variant : VariantsToCompare(table)) {
        CompareOverShapes(variant.name, 3, [&](int, CaseRandom&, std::vector<PixelView> f, std::vector<PixelView> p) {
            variant.fn(f[0], f[1], f[2], f[3]);
            table[0].fn(p[0], p[1], p[2], p[3]);
        }, ShapesWithLargeTargets());
    }
}
