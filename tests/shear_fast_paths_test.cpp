// Neighbouring shear lines side by side against ShearLine_ref line by line: the
// columns of free rotation's second stage, with random lengths, offsets on both
// sides of the destination, weights from 0 to just below 1, and any number of lines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/filter_fast_paths.h"
#include "transforms/shear_kernels.h"

namespace {

TEST(ShearFastPaths, SideBySideMatchesLineByLine) {
    for (uint32_t index = 0; index < 240; ++index) {
        SCOPED_TRACE(testing::Message() << "case " << index);
        CaseRandom random(index);
        // Short lines take shares by product, from 256 pixels by table.
        const int32_t n = index % 2 ? random.between(1, 40) : random.between(250, 300);
        const int32_t m = std::max(1, n + random.between(-3, 30));
        const int32_t lines = 1 + static_cast<int32_t>(index % kShearSideBySide);
        const int32_t width = lines + random.between(0, 3);  // words per row of both pictures
        std::vector<int32_t> offsets(static_cast<std::size_t>(lines));
        std::vector<double> weights(offsets.size());
        for (int32_t c = 0; c < lines; ++c) {
            offsets[c] = random.between(-n - 2, m + 2);
            static const double kEdges[] = {0.0, 0.5, 0.9999999999999999, 1.0 / 3};
            weights[c] = random.next() % 5 == 0 ? kEdges[random.next() % 4] : random.between(0.0, 1.0);
        }
        const uint32_t background = random.next() & 0xFFFFFF;
        std::vector<uint32_t> source(static_cast<std::size_t>(width) * n);
        for (uint32_t& p : source) p = random.next();
        std::vector<uint32_t> expected(static_cast<std::size_t>(width) * m + 2, 0xDEADBEEF), actual = expected;
        const intptr_t row = 4 * static_cast<intptr_t>(width);
        auto bytes = [](std::vector<uint32_t>& words) { return reinterpret_cast<uint8_t*>(words.data() + 1); };
        for (int32_t c = 0; c < lines; ++c)
            ShearLine_ref(reinterpret_cast<const uint8_t*>(source.data() + c), row, n, bytes(expected) + 4 * c, row, m,
                          offsets[c], weights[c], background);
        ShearLinesSideBySide(reinterpret_cast<const uint8_t*>(source.data()), row, n, bytes(actual), row, m, 4, lines,
                             offsets.data(), weights.data(), background);
        ASSERT_EQ(actual, expected);
    }
}

// Rows (both steps 4), as the first and third stages shear them: every length
// around the vector width, offsets that put the line's start and end on either
// side of the destination's, and the weights' ends.
TEST(ShearFastPaths, RowVariantsMatchTheReference) {
    const auto variants = VariantsToCompare(kShearLineKernels);
    for (uint32_t index = 0; index < 600; ++index) {
        SCOPED_TRACE(testing::Message() << "case " << index);
        CaseRandom random(index);
        const int32_t n = index < 300 ? 1 + static_cast<int32_t>(index % 40) : random.between(200, 700);
        const int32_t m = std::max(1, n + random.between(-6, 20));
        const int32_t offset = random.between(-n - 3, m + 3);
        static const double kEdges[] = {0.0, 1.0, 0.5, 0.9999999999999999, 1.0 / 3, 1e-300};
        const double weight = random.next() % 4 == 0 ? kEdges[random.next() % 6] : random.between(0.0, 1.0);
        const uint32_t background = random.next() & 0xFFFFFF;
        std::vector<uint32_t> source(static_cast<std::size_t>(n));
        for (uint32_t& p : source) p = random.next();
        std::vector<uint32_t> expected(static_cast<std::size_t>(m) + 2, 0xDEADBEEF);
        auto bytes = [](std::vector<uint32_t>& words) { return reinterpret_cast<uint8_t*>(words.data() + 1); };
        ShearLine_ref(reinterpret_cast<const uint8_t*>(source.data()), 4, n, bytes(expected), 4, m, offset, weight,
                      background);
        for (const auto& variant : variants) {
            std::vector<uint32_t> actual(expected.size(), 0xDEADBEEF);
            variant.fn(reinterpret_cast<const uint8_t*>(source.data()), 4, n, bytes(actual), 4, m, offset, weight,
                       background);
            ASSERT_EQ(actual, expected) << variant.name << ": n " << n << " m " << m << " offset " << offset
                                        << " weight " << weight;
        }
    }
}

// Every part in every channel, under weights where a product lands exactly on or
// next to a whole number (q / v and its neighbours), the ends, and random ones: the
// row variants take shares by an integer multiplier where it gives the same.
TEST(ShearFastPaths, RowVariantsTakeEveryShareAsTheProduct) {
    const auto variants = VariantsToCompare(kShearLineKernels);
    std::vector<double> weights = {0.0, 1.0, 1e-300, 0.5, 0.9999999999999999, 1.0 / 3, 2.0 / 3};
    for (int v = 1; v < 256; v += 7)
        for (int q = 0; q <= v; q += 1 + v / 9) {
            const double exact = static_cast<double>(q) / v;
            weights.insert(weights.end(), {exact, std::nextafter(exact, 0.0), std::nextafter(exact, 1.0)});
        }
    CaseRandom random(11);
    for (int c = 0; c < 300; ++c) weights.push_back(random.between(0.0, 1.0));
    std::vector<uint32_t> source(300);
    for (uint32_t i = 0; i < source.size(); ++i) source[i] = (i & 255) * 0x01010101u ^ (i * 37 & 255) << 8;
    for (double weight : weights) {
        std::vector<uint32_t> expected(source.size() + 8, 0xDEADBEEF);
        auto bytes = [](std::vector<uint32_t>& words) { return reinterpret_cast<uint8_t*>(words.data() + 1); };
        const int32_t n = static_cast<int32_t>(source.size()), m = n + 4;
        ShearLine_ref(reinterpret_cast<const uint8_t*>(source.data()), 4, n, bytes(expected), 4, m, 2, weight, 0x80FF01);
        for (const auto& variant : variants) {
            std::vector<uint32_t> actual(expected.size(), 0xDEADBEEF);
            variant.fn(reinterpret_cast<const uint8_t*>(source.data()), 4, n, bytes(actual), 4, m, 2, weight, 0x80FF01);
            ASSERT_EQ(actual, expected) << variant.name << ": weight " << weight;
        }
    }
}

}  // namespace
