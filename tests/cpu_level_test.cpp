// Kernel dispatch: which variant a level picks, and the environment switch that
// runs the references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pixels/cpu_level.h"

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

TEST(KernelDispatch, TheEnvironmentLowersTheDetectedLevel) {
    const CpuLevel detected = DetectedCpuLevel();
    ASSERT_GE(detected, CpuLevel::Sse2);  // both builds require SSE2
    const char* asked = std::getenv("QVX_KERNELS");
    CpuLevel expected = detected;
    for (CpuLevel l : {CpuLevel::Scalar, CpuLevel::Sse2, CpuLevel::Avx2})
        if (asked && std::strcmp(asked, CpuLevelName(l)) == 0 && l < detected) expected = l;
    EXPECT_EQ(KernelLevel(), expected) << "QVX_KERNELS=" << (asked ? asked : "(unset)");
    std::printf("kernels: %s (processor: %s)\n", CpuLevelName(KernelLevel()), CpuLevelName(detected));
}
}  // namespace
