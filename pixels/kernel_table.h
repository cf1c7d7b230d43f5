// Each kernel's variants in one table: its reference first, then its other forms
// in order of preference, each with the level it needs. The dispatcher, the
// equivalence tests and anything that reports the choice all read the same rows:
//
//   using BlendKernel = void(const PixelView& target, ...);
//   BlendKernel Blend, Blend_ref, Blend_sse2, Blend_avx2;
//   inline constexpr KernelVariant<BlendKernel> kBlendKernels[] = {
//       QVX_VARIANT(Blend_ref, Scalar), QVX_VARIANT(Blend_sse2, Sse2), QVX_VARIANT(Blend_avx2, Avx2)};
//
//   void Blend(const PixelView& target, ...) { Chosen<kBlendKernels>()(target, ...); }
//
// and the tests run every row of VariantsToCompare(kBlendKernels) against the
// reference (tests/kernel_equivalence.h). A new level is one row, and a row may
// ask for more than its level (QVX_VARIANT(MapChannels_avx512, Avx512,
// DetectedAvx512Vbmi)) or be preferred on some processors only
// (QVX_VARIANT(CountChannels_narrow, Sse2, nullptr, DetectedAmdProcessor)). A form
// that is no instruction set's (a table lookup, a cheaper sum) has a name that
// says what it does and its row at the lowest level that takes it.
#pragma once

#include <cstddef>

#include "pixels/cpu_level.h"
#include "pixels/pixel_view.h"

// The kernels of several families that make each pixel of a target from the
// pixels at its position in three inputs, and take nothing else.
using ThreeInputKernel = void(const PixelView& target, const PixelView& first, const PixelView& second,
                              const PixelView& third);

template <typename Fn>
struct KernelVariant {
    const char* name;
    CpuLevel level;  // the lowest kernel level that may run it
    Fn* fn;
    // A further need of the hardware beyond the level (none when null): a row whose
    // need is not met is never run, by the dispatcher or the tests.
    bool (*runsHere)() = nullptr;
    // A preference (none when null): a row that does not suit this processor is
    // not dispatched to, though it runs here, and the tests still compare it.
    bool (*suitsHere)() = nullptr;
};

// A row: the function's own name, its level by its CpuLevel name, then optionally
// its need and its preference.
#define QVX_VARIANT(function, level, ...) {#function, CpuLevel::level, function, ##__VA_ARGS__}

// Whether the processor meets the row's further need.
template <typename Fn>
bool RunsHere(const KernelVariant<Fn>& row) {
    return !row.runsHere || row.runsHere();
}

// The row a table dispatches to at `level`: the last that level allows, that runs
// here and that suits this processor; the reference when none does.
template <typename Fn, std::size_t N>
const KernelVariant<Fn>& VariantFor(const KernelVariant<Fn> (&table)[N], CpuLevel level) {
    for (std::size_t i = N; i-- > 1;) {
        const KernelVariant<Fn>& row = table[i];
        if (row.level <= level && RunsHere(row) && (!row.suitsHere || row.suitsHere())) return row;
    }
    return table[0];
}

// A table's reference comes first and asks for nothing; its other rows follow
// in order of level.
template <typename Fn, std::size_t N>
constexpr bool WellFormed(const KernelVariant<Fn> (&table)[N]) {
    if (table[0].level != CpuLevel::Scalar || table[0].runsHere || table[0].suitsHere) return false;
    for (std::size_t i = 1; i < N; ++i)
        if (table[i].level < table[i - 1].level) return false;
    return true;
}

// The row calls through Chosen<Table>() run: chosen on first use, at KernelLevel(),
// and kept.
template <const auto& Table>
const auto& ChosenVariant() {
    static_assert(WellFormed(Table), "a kernel table starts with its reference and goes up in level");
    static const auto& chosen = VariantFor(Table, KernelLevel());
    return chosen;
}

// The function a dispatcher calls.
template <const auto& Table>
auto* Chosen() {
    return ChosenVariant<Table>().fn;
}
