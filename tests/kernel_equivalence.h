// Fast kernels against their references: the variants of a kernel table this
// processor runs, and random pictures with padded rows and guard words around them,
// so that a fast path that writes one pixel too far or reads a wrong row shows.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

// Notes that a variant of `level` is compared with its reference. The suite ends by
// printing "kernel levels run: ..." and fails when the processor runs a level at
// which no variant ran.
void NoteLevelRun(CpuLevel level);

// The rows of a kernel table after its reference that this processor runs, each
// noted as run at its level: every form either maker gets, whatever level the
// kernels are capped at. The equivalence tests compare each with the reference.
template <typename Fn, std::size_t N>
std::vector<KernelVariant<Fn>> VariantsToCompare(const KernelVariant<Fn> (&table)[N]) {
    EXPECT_TRUE(WellFormed(table)) << table[0].name << "'s table";
    std::vector<KernelVariant<Fn>> rows;
    for (std::size_t i = 1; i < N; ++i)
        if (table[i].level <= DetectedCpuLevel() && RunsHere(table[i])) {
            rows.push_back(table[i]);
            NoteLevelRun(table[i].level);
        }
    return rows;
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
