// Kernel dispatch: which variant a level picks, the environment switch that runs
// the references, and the level this run is at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "pixels/cpu_level.h"
#include "tests/support.h"

// Levels print by name in failures.
void PrintTo(CpuLevel level, std::ostream* out) { *out << CpuLevelName(level); }

namespace {
int One() { return 1; }
int Two() { return 2; }
int Four() { return 4; }

TEST(KernelDispatch, MissingVariantsFallBackToTheNextBelow) {
    EXPECT_EQ(PickKernel(CpuLevel::Scalar, One, Two, Four)(), 1);
    EXPECT_EQ(PickKernel(CpuLevel::Sse2, One, Two, Four)(), 2);
    EXPECT_EQ(PickKernel(CpuLevel::Avx2, One, Two, Four)(), 4);
    EXPECT_EQ(PickKernel(CpuLevel::Avx512, One, Two, Four)(), 4);
    EXPECT_EQ(PickKernel(CpuLevel::Avx512, One, Two)(), 2);
    EXPECT_EQ(PickKernel(CpuLevel::Avx2, One, nullptr, nullptr, Four)(), 1);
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
