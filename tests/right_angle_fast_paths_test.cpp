// The turns' and the mirror's vector forms against the plain routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/fast_path_shapes.h"
#include "transforms/turns_kernels.h"

namespace {

// A routine's table and the fast forms this processor runs; whether it
// exchanges width and height.
struct Routine {
    PixelRoutine plain;
    std::vector<KernelVariant<PixelRoutineKernel>> variants;
    bool turnsSize;
};

template <std::size_t N>
Routine RoutineOf(const KernelVariant<PixelRoutineKernel> (&table)[N], bool turnsSize) {
    return {table[0].fn, VariantsToCompare(table), turnsSize};
}

// The pixels of one vector at a level.
int32_t VectorPixels(CpuLevel level) { return level == CpuLevel::Avx512 ? 16 : level == CpuLevel::Avx2 ? 8 : 4; }

// The words from a buffer's first `alignment`-byte boundary on, `offset` words in.
uint32_t* AlignedIn(std::vector<uint32_t>& words, uintptr_t alignment, int32_t offset) {
    return words.data() + (alignment - reinterpret_cast<uintptr_t>(words.data()) % alignment) % alignment / 4 + offset;
}

// Runs `fast` and `plain` from a width x height picture (padding and words from
// `index`, walked bottom up or not) into two buffers that start equal (random words
// from `seed`) and compares them whole: `used` words from each buffer's first
// `alignment`-byte boundary, into the view that viewAt makes from that start, so a
// word written outside the view shows too.
template <typename ViewAt>
void ExpectEqualBuffers(PixelRoutine fast, PixelRoutine plain, int32_t width, int32_t height, int32_t index,
                        bool bottomUp, std::size_t used, uintptr_t alignment, uint32_t seed, ViewAt viewAt) {
    GuardedPicture source(width, height, index % 3, static_cast<uint32_t>(index));
    const PixelView in = bottomUp ? source.bottomUpView() : source.view();
    std::vector<uint32_t> fastOut(used + alignment / 4), plainOut(used + alignment / 4);
    auto alignedStart = [alignment](std::vector<uint32_t>& words) { return AlignedIn(words, alignment, 0); };
    auto wordsOf = [&](std::vector<uint32_t>& words) {
        return std::vector<uint32_t>(alignedStart(words), alignedStart(words) + used);
    };
    for (std::vector<uint32_t>* words : {&fastOut, &plainOut}) {
        CaseRandom random(seed);
        std::generate(alignedStart(*words), alignedStart(*words) + used, [&random] { return random.next(); });
    }
    fast(in, viewAt(alignedStart(fastOut)));
    plain(in, viewAt(alignedStart(plainOut)));
    ASSERT_EQ(wordsOf(fastOut), wordsOf(plainOut));
    ASSERT_TRUE(source.guardsIntact());
}

// Sources and destinations each walked either way, padded, with guard words: the
// destinations start from equal random words, so an unwritten pixel shows too.
TEST(RightAngleFastPaths, EqualThePlainRoutines) {
    const std::vector<Shape> shapes = EquivalenceShapes();
    const Routine routines[] = {RoutineOf(kRotate90Kernels, true), RoutineOf(kRotate270Kernels, true),
                                RoutineOf(kRotate180Kernels, false), RoutineOf(kHMirrorKernels, false),
                                RoutineOf(kVMirrorKernels, false)};
    for (const Routine& routine : routines)
        for (const auto& variant : routine.variants) {
            const PixelRoutine fast = variant.fn;
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                const Shape& s = shapes[i];
                QVX_CASE_TRACE(variant.name, i, s);
                const int32_t w = routine.turnsSize ? s.height : s.width, h = routine.turnsSize ? s.width : s.height;
                const uint32_t seed = static_cast<uint32_t>(3 * i);
                GuardedPicture source(s.width, s.height, s.padding, seed);
                GuardedPicture fastOut(w, h, (s.padding + 3) % 5, seed + 1),
                    plainOut(w, h, (s.padding + 3) % 5, seed + 1);
                const bool outUp = i % 4 < 2;
                fast(ViewOf(source, s), outUp ? fastOut.bottomUpView() : fastOut.view());
                routine.plain(ViewOf(source, s), outUp ? plainOut.bottomUpView() : plainOut.view());
                ASSERT_EQ(fastOut.pixels(), plainOut.pixels());
                ASSERT_TRUE(fastOut.guardsIntact());
                ASSERT_TRUE(source.guardsIntact());
            }
        }
}

// The quarter turns' forms, among them those that store whole lines around the
// caches (the _sse2 and _avx512 forms take them only for large pictures):
// destinations whose rows are a whole number of cache lines apart, starting at
// every pixel of a line, walked either way, from sources of 5 to 150 rows in heights that leave rows before the first
// strip, after the last, or no strip at all.
TEST(RightAngleFastPaths, StreamedTurnsEqualThePlainRoutines) {
    int32_t index = 0;
    for (const Routine& routine :
         {RoutineOf(kRotate90Kernels, true), RoutineOf(kRotate270Kernels, true)})
        for (const auto& turn : routine.variants) {
            for (int32_t height : {5, 16, 17, 31, 32, 33, 47, 48, 67, 100, 150})
                for (int32_t width : {1, 3, 4, 7, 15, 16, 37, 64, 67, 131})
                    for (int32_t offset = 0; offset < 16; ++offset, ++index) {
                        SCOPED_TRACE(::testing::Message() << turn.name << " case " << index << ": " << width << " x "
                                                          << height << " destination at pixel " << offset);
                        const bool bottomUp = index % 2 == 1;
                        const int32_t stride = (height + 15) / 16 * 16 + 16;  // pixels, a whole number of lines
                        const std::size_t used = static_cast<std::size_t>(stride) * (width + 2);
                        // The view one row in from the buffer's first cache line.
                        ASSERT_NO_FATAL_FAILURE(ExpectEqualBuffers(
                            turn.fn, routine.plain, width, height, index, bottomUp, used, 64,
                            static_cast<uint32_t>(index), [&](uint32_t* start) {
                                uint8_t* base = reinterpret_cast<uint8_t*>(start + offset + stride);
                                const intptr_t step = 4 * static_cast<intptr_t>(stride);
                                return bottomUp ? PixelView{base + (width - 1) * step, -step, height, width}
                                                : PixelView{base, step, height, width};
                            }));
                    }
        }
}

// The quarter turns' forms from sources whose rows are whole cache lines apart,
// starting at every pixel of a line, walked either way (the AVX-512 forms then
// place their blocks so that the source pieces start on lines, and move the
// blocks across the edges inside); into destinations whose rows are whole lines
// apart, starting anywhere in a line, or an odd number of pixels apart; pictures
// under 16 pixels one way, 16 and just over, larger, and wider than the bands the
// streamed AVX-512 forms walk.
TEST(RightAngleFastPaths, TurnsFromLineAlignedSourcesEqualThePlainRoutines) {
    const std::pair<int32_t, int32_t> sizes[] = {{5, 40}, {16, 16}, {17, 33}, {40, 7}, {67, 50}, {99, 131}, {2063, 17}};
    int32_t index = 0;
    for (const Routine& routine : {RoutineOf(kRotate90Kernels, true), RoutineOf(kRotate270Kernels, true)})
        for (const auto& turn : routine.variants)
            for (const auto& size : sizes)
                for (int32_t offset = 0; offset < 16; ++offset, ++index) {
                    const int32_t width = size.first, height = size.second;
                    SCOPED_TRACE(::testing::Message() << turn.name << " case " << index << ": " << width << " x "
                                                      << height << " source at pixel " << offset);
                    const bool bottomUp = index % 2 == 1;
                    const int32_t stride = (width + 15) / 16 * 16 + 16;
                    std::vector<uint32_t> sourceWords(static_cast<std::size_t>(stride) * height + 32);
                    CaseRandom random(static_cast<uint32_t>(index));
                    for (uint32_t& word : sourceWords) word = random.next();
                    uint8_t* first = reinterpret_cast<uint8_t*>(AlignedIn(sourceWords, 64, offset));
                    const intptr_t step = 4 * static_cast<intptr_t>(stride);
                    const PixelView in = bottomUp ? PixelView{first + (height - 1) * step, -step, width, height}
                                                  : PixelView{first, step, width, height};
                    const int32_t outStride = (height + 15) / 16 * 16 + (index % 3 == 0 ? 1 : 16);
                    const int32_t outOffset = index * 7 % 16;
                    // Compared whole from the first line boundary: a word written outside the view shows too.
                    const std::size_t used = static_cast<std::size_t>(outStride) * (width + 1);
                    std::vector<uint32_t> fastOut(used + 16, 0x5A5A5A5Au), plainOut = fastOut;
                    auto out = [&](std::vector<uint32_t>& words) {
                        return PixelView{reinterpret_cast<uint8_t*>(AlignedIn(words, 64, outOffset)),
                                         4 * static_cast<intptr_t>(outStride), height, width};
                    };
                    auto wordsOf = [&](std::vector<uint32_t>& words) {
                        return std::vector<uint32_t>(AlignedIn(words, 64, 0), AlignedIn(words, 64, 0) + used);
                    };
                    turn.fn(in, out(fastOut));
                    routine.plain(in, out(plainOut));
                    ASSERT_EQ(wordsOf(fastOut), wordsOf(plainOut));
                }
}

// The mirrors' forms, among them those that store around the caches (HMirrorPixels
// and VMirrorPixels _sse2 and _avx512 take them only for large pictures): destination
// rows multiples of the vector's size apart starting at each pixel of a vector,
// and rows an odd number of pixels apart, which they must leave to the cached
// form; walked either way.
TEST(RightAngleFastPaths, StreamedMirrorEqualsThePlainRoutine) {
    int32_t index = 0;
    for (const Routine& routine :
         {RoutineOf(kHMirrorKernels, false), RoutineOf(kVMirrorKernels, false)})
        for (const auto& mirror : routine.variants) {
            const int32_t vector = VectorPixels(mirror.level);
            for (int32_t width = 1; width <= 67; width += width < 20 ? 1 : 5)
                for (int32_t height : {1, 3})
                    for (int32_t offset = 0; offset < vector; ++offset)
                        // Pixels of padding: rows whole vectors apart, or not.
                        for (int32_t extra : {vector, vector + 1}) {
                            SCOPED_TRACE(::testing::Message() << mirror.name << " case " << index << ": " << width
                                                              << " x " << height << " destination at pixel " << offset
                                                              << ", padding " << extra);
                            const bool bottomUp = index++ % 2 == 1;
                            const int32_t stride = (width + vector - 1) / vector * vector + extra;
                            const std::size_t used = static_cast<std::size_t>(stride) * (height + 1);
                            // The view `offset` pixels after the buffer's first vector boundary.
                            ASSERT_NO_FATAL_FAILURE(ExpectEqualBuffers(
                                mirror.fn, routine.plain, width, height, index, bottomUp, used,
                                4 * static_cast<uintptr_t>(vector),
                                static_cast<uint32_t>(index) + 1000, [&](uint32_t* start) {
                                    const intptr_t step = 4 * static_cast<intptr_t>(stride);
                                    uint8_t* first = reinterpret_cast<uint8_t*>(start + offset);
                                    return bottomUp ? PixelView{first + (height - 1) * step, -step, width, height}
                                                    : PixelView{first, step, width, height};
                                }));
                        }
        }
}

}  // namespace
