// What the filter families' fast-path suites share: the shapes of the random
// cases, and the comparison of a table's variants with its reference over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixels/filter_bounds.h"
#include "tests/kernel_equivalence.h"

// The picture of case `index`: widths 1 to 67 over heights 1 to 3 first, then
// larger ones; padded rows, and every other case walked bottom-up.
struct CaseShape {
    int32_t width, height, padding;
    bool bottomUp;
};

inline CaseShape ShapeOfCase(uint32_t index, CaseRandom& random) {
    CaseShape shape;
    if (index < 201) {
        shape.width = 1 + static_cast<int32_t>(index % 67);
        shape.height = 1 + static_cast<int32_t>(index / 67);
    } else {
        shape.width = random.between(60, 300);
        shape.height = random.between(4, 24);
    }
    shape.padding = random.between(0, 3);
    shape.bottomUp = index % 2 == 1;
    return shape;
}

inline PixelView ViewOfCase(GuardedPicture& picture, const CaseShape& shape) {
    return shape.bottomUp ? picture.bottomUpView() : picture.view();
}

// The random cases of a region kernel (source, destination, bounds, settings):
// case `index` draws its picture's shape, then settings(index, random); the region
// is the whole picture, or every third case one clipped as handlers clip it. Each
// variant of the table must write what its reference writes into a destination
// of random pixels, and nothing beside it; with `inPlace`, also with the source as
// its own destination. `call(kernel, source, destination, bounds, settings)` runs
// a kernel.
template <typename Fn, std::size_t N, typename SettingsOf, typename Call>
void ExpectVariantsMatchOnRandomCases(const KernelVariant<Fn> (&table)[N], uint32_t cases, SettingsOf settingsOf,
                                      Call call, bool inPlace) {
    Fn* const reference = table[0].fn;
    const std::vector<KernelVariant<Fn>> variants = VariantsToCompare(table);
    for (uint32_t index = 0; index < cases; ++index) {
        SCOPED_TRACE(testing::Message() << "case " << index);
        CaseRandom random(index);
        const CaseShape shape = ShapeOfCase(index, random);
        const auto settings = settingsOf(index, random);
        FilterBounds bounds{0, 0, shape.width, shape.height};
        if (index % 3 == 0)
            bounds = ClipFilterBounds(random.between(-1, 5), random.between(-1, 2), random.between(0, shape.width),
                                      random.between(0, shape.height), shape.width, shape.height);
        GuardedPicture source(shape.width, shape.height, shape.padding, 3 * index + 1);
        GuardedPicture expected(shape.width, shape.height, shape.padding, 3 * index + 2);
        GuardedPicture inPlaceExpected(shape.width, shape.height, shape.padding, 3 * index + 1);
        call(reference, ViewOfCase(source, shape), ViewOfCase(expected, shape), bounds, settings);
        if (inPlace)
            call(reference, ViewOfCase(inPlaceExpected, shape), ViewOfCase(inPlaceExpected, shape), bounds, settings);
        for (const KernelVariant<Fn>& variant : variants) {
            SCOPED_TRACE(variant.name);
            GuardedPicture actual(shape.width, shape.height, shape.padding, 3 * index + 2);
            call(variant.fn, ViewOfCase(source, shape), ViewOfCase(actual, shape), bounds, settings);
            ASSERT_EQ(actual.pixels(), expected.pixels());
            ASSERT_TRUE(actual.guardsIntact());
            ASSERT_TRUE(source.guardsIntact());
            if (!inPlace) continue;
            GuardedPicture both(shape.width, shape.height, shape.padding, 3 * index + 1);
            call(variant.fn, ViewOfCase(both, shape), ViewOfCase(both, shape), bounds, settings);
            ASSERT_EQ(both.pixels(), inPlaceExpected.pixels());
            ASSERT_TRUE(both.guardsIntact());
        }
    }
}

// The call for kernels that take their settings as they are.
struct DirectCall {
    template <typename Kernel, typename Settings>
    void operator()(Kernel kernel, PixelView source, PixelView destination, FilterBounds bounds,
                    const Settings& settings) const {
        kernel(source, destination, bounds, settings);
    }
};

// Each variant of the table over the whole of `in`, with `settings`, into a picture
// of in's size and packed rows: every word as the reference writes it.
template <typename Fn, std::size_t N, typename Settings>
void ExpectVariantsMatchOnPicture(const KernelVariant<Fn> (&table)[N], const PixelView& in, const Settings& settings) {
    const FilterBounds all{0, 0, in.width, in.height};
    const std::size_t words = static_cast<std::size_t>(in.width) * static_cast<std::size_t>(in.height);
    std::vector<uint32_t> expected(words);
    PixelView out = in;
    out.firstRow = reinterpret_cast<uint8_t*>(expected.data());
    table[0].fn(in, out, all, settings);
    for (const auto& variant : VariantsToCompare(table)) {
        std::vector<uint32_t> actual(words);
        out.firstRow = reinterpret_cast<uint8_t*>(actual.data());
        variant.fn(in, out, all, settings);
        EXPECT_EQ(actual, expected) << variant.name;
    }
}
