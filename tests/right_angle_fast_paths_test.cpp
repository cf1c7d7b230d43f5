// The turns' and the mirror's vector forms against the plain routines.
#include <gtest/gtest.h>

#include <algorithm>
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

// The turns that store whole lines around the caches, on their own (the _sse2 and
// _avx512 forms take them only for large pictures): destinations whose rows are a whole
// number of cache lines apart, starting at every pixel of a line, walked either
// way, from sources of 5 to 150 rows in heights that leave rows before the first
// strip, after the last, or no strip at all. The destination buffers start equal
// and are compared whole, so a word written outside the view shows too.
TEST(RightAngleFastPaths, StreamedTurnsEqualThePlainRoutines) {
    int32_t index = 0;
    for (const Routine& routine :
         {RoutineOf(kRotate90StreamedKernels, true), RoutineOf(kRotate270StreamedKernels, true)})
        for (const auto& turn : routine.variants) {
            for (int32_t height : {5, 16, 17, 31, 32, 33, 47, 48, 67, 100, 150})
                for (int32_t width : {1, 3, 4, 7, 15, 16, 37, 64, 67, 131})
                    for (int32_t offset = 0; offset < 16; ++offset, ++index) {
                        SCOPED_TRACE(::testing::Message() << turn.name << " case " << index << ": " << width << " x "
                                                          << height << " destination at pixel " << offset);
                        const bool bottomUp = index % 2 == 1;
                        GuardedPicture source(width, height, index % 3, static_cast<uint32_t>(index));
                        const int32_t stride = (height + 15) / 16 * 16 + 16;  // pixels, a whole number of lines
                        const std::size_t used = static_cast<std::size_t>(stride) * (width + 2);
                        std::vector<uint32_t> fastOut(used + 16), plainOut(used + 16);
                        // The words of a buffer from its first cache line on, the view one row in.
                        auto lineStart = [](std::vector<uint32_t>& words) {
                            return words.data() + (64 - reinterpret_cast<uintptr_t>(words.data()) % 64) % 64 / 4;
                        };
                        auto wordsOf = [&](std::vector<uint32_t>& words) {
                            return std::vector<uint32_t>(lineStart(words), lineStart(words) + used);
                        };
                        for (std::vector<uint32_t>* words : {&fastOut, &plainOut}) {
                            CaseRandom random(static_cast<uint32_t>(index));
                            std::generate(lineStart(*words), lineStart(*words) + used,
                                          [&random] { return random.next(); });
                        }
                        auto viewOf = [&](std::vector<uint32_t>& words) {
                            uint8_t* base = reinterpret_cast<uint8_t*>(lineStart(words) + offset + stride);
                            const intptr_t step = 4 * static_cast<intptr_t>(stride);
                            return bottomUp ? PixelView{base + (width - 1) * step, -step, height, width}
                                            : PixelView{base, step, height, width};
                        };
                        const PixelView in = bottomUp ? source.bottomUpView() : source.view();
                        turn.fn(in, viewOf(fastOut));
                        routine.plain(in, viewOf(plainOut));
                        ASSERT_EQ(wordsOf(fastOut), wordsOf(plainOut));
                        ASSERT_TRUE(source.guardsIntact());
                    }
        }
}

// The mirrors that store around the caches, on their own (HMirrorPixels and
// VMirrorPixels _sse2 and _avx512 take them only for large pictures): destination
// rows multiples of the vector's size apart starting at each pixel of a vector,
// and rows an odd number of pixels apart, which they must leave to the cached
// form; walked either way. The buffers start equal and are compared whole, so a
// word written outside the view shows too.
TEST(RightAngleFastPaths, StreamedMirrorEqualsThePlainRoutine) {
    int32_t index = 0;
    for (const Routine& routine :
         {RoutineOf(kHMirrorStreamedKernels, false), RoutineOf(kVMirrorStreamedKernels, false)})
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
                            GuardedPicture source(width, height, index % 3, static_cast<uint32_t>(index));
                            const int32_t stride = (width + vector - 1) / vector * vector + extra;
                            const std::size_t used = static_cast<std::size_t>(stride) * (height + 1);
                            std::vector<uint32_t> fastOut(used + vector), plainOut(used + vector);
                            // The words of a buffer from its first vector boundary on; the
                            // view starts `offset` pixels after it.
                            const uintptr_t bytes = 4 * static_cast<uintptr_t>(vector);
                            auto alignedStart = [bytes](std::vector<uint32_t>& words) {
                                return words.data() +
                                       (bytes - reinterpret_cast<uintptr_t>(words.data()) % bytes) % bytes / 4;
                            };
                            auto wordsOf = [&](std::vector<uint32_t>& words) {
                                return std::vector<uint32_t>(alignedStart(words), alignedStart(words) + used);
                            };
                            auto viewOf = [&](std::vector<uint32_t>& words) {
                                const intptr_t step = 4 * static_cast<intptr_t>(stride);
                                uint8_t* first = reinterpret_cast<uint8_t*>(alignedStart(words) + offset);
                                return bottomUp ? PixelView{first + (height - 1) * step, -step, width, height}
                                                : PixelView{first, step, width, height};
                            };
                            for (std::vector<uint32_t>* words : {&fastOut, &plainOut}) {
                                CaseRandom random(static_cast<uint32_t>(index) + 1000);
                                std::generate(alignedStart(*words), alignedStart(*words) + used,
                                              [&random] { return random.next(); });
                            }
                            const PixelView in = bottomUp ? source.bottomUpView() : source.view();
                            mirror.fn(in, viewOf(fastOut));
                            routine.plain(in, viewOf(plainOut));
                            ASSERT_EQ(wordsOf(fastOut), wordsOf(plainOut));
                            ASSERT_TRUE(source.guardsIntact());
                        }
        }
}

}  // namespace
