// Fast kernels against their references: the levels this processor runs, and
// random pictures with padded rows and guard words around them, so that a fast
// path that writes one pixel too far or reads a wrong row shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixels/cpu_level.h"
#include "pixels/pixel_view.h"

// The levels above scalar that this processor runs, lowest first.
std::vector<CpuLevel> FastLevels();

// Notes that a variant of `level` is compared with its reference. The suite ends by
// printing "kernel levels run: ..." and fails when the processor runs a level at
// which no variant ran.
void NoteLevelRun(CpuLevel level);

// The variant the dispatch picks for `level` (PickKernel), with its own level noted.
template <typename Fn>
Fn VariantAt(CpuLevel level, Fn scalar, KernelVariant<Fn> sse2 = nullptr, KernelVariant<Fn> avx2 = nullptr,
             KernelVariant<Fn> avx512 = nullptr) {
    const Fn picked = PickKernel(level, scalar, sse2, avx2, avx512);
    const Fn variants[] = {scalar, sse2, avx2, avx512};
    for (int i = static_cast<int>(level); i >= 0; --i)
        if (variants[i] == picked) {
            NoteLevelRun(static_cast<CpuLevel>(i));
            break;
        }
    return picked;
}

// A width x height picture of random words, rows `padding` words apart beyond the
// width, with guard words before, between and after the rows.
class GuardedPicture {
public:
    GuardedPicture(int32_t width, int32_t height, int32_t padding, uint32_t seed);
    PixelView view();
    // A view that walks the rows from the last up (negative step), as the host's
    // bottom-up pictures are seen.
    PixelView bottomUpView();
    // The picture's pixels, row by row from view()'s first row.
    std::vector<uint32_t> pixels() const;
    // True when nothing outside the pixels changed.
    bool guardsIntact() const;

private:
    int32_t width_, height_, stride_;
    std::vector<uint32_t> words_;
    static constexpr int32_t kGuard = 16;
    static constexpr uint32_t kGuardWord = 0xDEADBEEF;
};

// A reproducible stream of random numbers for a case, seeded by its index.
class CaseRandom {
public:
    explicit CaseRandom(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int32_t between(int32_t low, int32_t high) { return low + static_cast<int32_t>(next() % (high - low + 1u)); }
    double between(double low, double high) { return low + (high - low) * (next() / 4294967296.0); }

private:
    uint32_t state_;
};
