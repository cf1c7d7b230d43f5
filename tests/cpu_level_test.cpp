// Kernel dispatch: which row of a kernel table a level picks, the variant calls
// run, the environment switch that runs the references, and the level this run
// is at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "pixels/kernel_table.h"
#include "tests/support.h"

// Levels print by name in failures.
void PrintTo(CpuLevel level, std::ostream* out) { *out << CpuLevelName(level); }

namespace {
int One() { return 1; }
int Two() { return 2; }
int Three() { return 3; }
int Four() { return 4; }
int Five() { return 5; }
bool Never() { return false; }
bool Always() { return true; }

using Probe = int();

// Tables as families write them: a form above the reference at a level, one
// beside it that does not suit this processor, a higher level, and a row whose
// need is never met.
constexpr KernelVariant<Probe> kUnsuited[] = {QVX_VARIANT(One, Scalar), QVX_VARIANT(Two, Sse2),
                                              QVX_VARIANT(Three, Sse2, nullptr, Never), QVX_VARIANT(Four, Avx2),
                                              QVX_VARIANT(Five, Avx512, Never)};
// A form the reference's own level takes, and one that suits.
constexpr KernelVariant<Probe> kSuited[] = {QVX_VARIANT(One, Scalar), QVX_VARIANT(Two, Scalar),
                                            QVX_VARIANT(Three, Sse2), QVX_VARIANT(Four, Sse2, Always, Always)};
// Levels missing in between.
constexpr KernelVariant<Probe> kGaps[] = {QVX_VARIANT(One, Scalar), QVX_VARIANT(Five, Avx512)};

TEST(KernelDispatch, TheLastRowTheLevelAllowsThatRunsAndSuitsIsTaken) {
    const CpuLevel levels[] = {CpuLevel::Scalar, CpuLevel::Sse2, CpuLevel::Avx2, CpuLevel::Avx512};
    const int unsuited[] = {1, 2, 4, 4}, suited[] = {2, 4, 4, 4}, gaps[] = {1, 1, 1, 5};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(CpuLevelName(levels[i]));
        EXPECT_EQ(VariantFor(kUnsuited, levels[i]).fn(), unsuited[i]);
        EXPECT_EQ(VariantFor(kSuited, levels[i]).fn(), suited[i]);
        EXPECT_EQ(VariantFor(kGaps, levels[i]).fn(), gaps[i]);
    }
    EXPECT_STREQ(VariantFor(kSuited, CpuLevel::Avx2).name, "Four");
}

// A dispatcher over one form per level, each of which says that it ran.
const char* gRan = nullptr;
void RanScalar() { gRan = "RanScalar"; }
void RanSse2() { gRan = "RanSse2"; }
void RanAvx2() { gRan = "RanAvx2"; }
void RanAvx512() { gRan = "RanAvx512"; }
constexpr KernelVariant<void()> kEveryLevel[] = {QVX_VARIANT(RanScalar, Scalar), QVX_VARIANT(RanSse2, Sse2),
                                                 QVX_VARIANT(RanAvx2, Avx2), QVX_VARIANT(RanAvx512, Avx512)};
void Dispatch() { Chosen<kEveryLevel>()(); }

TEST(KernelDispatch, CallsRunTheChosenVariantOfThisRunsLevel) {
    gRan = nullptr;
    Dispatch();
    const KernelVariant<void()>& chosen = ChosenVariant<kEveryLevel>();
    ASSERT_NE(gRan, nullptr);
    EXPECT_STREQ(gRan, chosen.name);
    EXPECT_EQ(chosen.level, KernelLevel());
    EXPECT_EQ(&chosen, &VariantFor(kEveryLevel, KernelLevel()));
}

TEST(KernelDispatch, TheSwitchLowersTheDetectedLevelAndAnUnknownOneRunsTheReferences) {
    struct Case {
        CpuLevel detected;
        const char* value;
        bool named;
        CpuLevel expected;
    };
    const Case cases[] = {
        {CpuLevel::Avx2, nullptr, true, CpuLevel::Avx2},      {CpuLevel::Avx2, "", true, CpuLevel::Avx2},
        {CpuLevel::Avx512, "scalar", true, CpuLevel::Scalar}, {CpuLevel::Avx2, "sse2", true, CpuLevel::Sse2},
        {CpuLevel::Avx512, "avx2", true, CpuLevel::Avx2},     {CpuLevel::Avx512, "avx512", true, CpuLevel::Avx512},
        {CpuLevel::Sse2, "avx2", true, CpuLevel::Sse2},       {CpuLevel::Sse2, "avx512", true, CpuLevel::Sse2},
        {CpuLevel::Avx2, "Scalar", false, CpuLevel::Scalar},  {CpuLevel::Avx2, "sse", false, CpuLevel::Scalar},
        {CpuLevel::Avx2, "avx2 ", false, CpuLevel::Scalar},   {CpuLevel::Avx512, "avx3", false, CpuLevel::Scalar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CpuLevelName(c.detected) << " " << (c.value ? c.value : "(unset)"));
        EXPECT_EQ(KernelLevelFor(c.detected, c.value), c.expected);
        CpuLevel cap;
        EXPECT_EQ(KernelCapNamed(c.value, cap), c.named);
    }
}

TEST(KernelDispatch, RunsAtTheExpectedLevel) {
    // The level to expect comes from the command line when it gives one; otherwise
    // from QVX_KERNELS, which then proves only that the switch is read.
    const CpuLevel detected = DetectedCpuLevel();
    ASSERT_GE(detected, CpuLevel::Sse2);  // both builds require SSE2
    const char* asked = std::getenv("QVX_KERNELS");
    const CpuLevel expected = gExpectedKernelLevel ? *gExpectedKernelLevel : KernelLevelFor(detected, asked);
    EXPECT_EQ(KernelLevel(), expected) << "QVX_KERNELS=" << (asked ? asked : "(unset)");
    std::printf("kernels: %s (processor: %s)\n", CpuLevelName(KernelLevel()), CpuLevelName(detected));
}
}  // namespace
