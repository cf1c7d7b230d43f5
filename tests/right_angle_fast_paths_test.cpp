// The turns' and the mirror's vector forms against the plain routines.
#include <gtest/gtest.h>

#include "tests/fast_path_shapes.h"
#include "transforms/right_angle.h"

namespace {

struct Routine {
    const char* name;
    PixelRoutine plain, sse2, avx2;
    bool turnsSize;
};

const Routine kRoutines[] = {
    {"Rotate90Pixels", Rotate90Pixels_ref, Rotate90Pixels_sse2, nullptr, true},
    {"Rotate270Pixels", Rotate270Pixels_ref, Rotate270Pixels_sse2, nullptr, true},
    {"Rotate180Pixels", Rotate180Pixels_ref, Rotate180Pixels_sse2, nullptr, false},
    {"HMirrorPixels", HMirrorPixels_ref, HMirrorPixels_sse2, nullptr, false},
};

// Sources and destinations each walked either way, padded, with guard words: the
// destinations start from equal random words, so an unwritten pixel shows too.
TEST(RightAngleFastPaths, EqualThePlainRoutines) {
    const std::vector<Shape> shapes = EquivalenceShapes();
    for (const Routine& routine : kRoutines)
        for (CpuLevel level : FastLevels()) {
            const PixelRoutine fast = PickKernel(level, routine.plain, routine.sse2, routine.avx2);
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                const Shape& s = shapes[i];
                QVX_CASE_TRACE(level, i, s);
                SCOPED_TRACE(routine.name);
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

}  // namespace
