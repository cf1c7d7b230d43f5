// The suite's own start: GoogleTest's flags, then ours, and a refusal of a kernel
// switch that names no level.
//
//   qvx_tests [GTEST FLAGS] [--expect-kernels=NAME]
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/support.h"

std::optional<CpuLevel> gExpectedKernelLevel;

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    static const char kExpect[] = "--expect-kernels=";
    for (int i = 1; i < argc; ++i) {
        const bool expect = std::strncmp(argv[i], kExpect, sizeof kExpect - 1) == 0;
        const char* name = expect ? argv[i] + sizeof kExpect - 1 : "";
        CpuLevel level;
        if (!*name || !KernelCapNamed(name, level)) {
            std::fprintf(stderr, "qvx_tests: unknown argument %s (--expect-kernels=scalar, sse2, avx2 or avx512)\n",
                         argv[i]);
            return 2;
        }
        gExpectedKernelLevel = level;
    }
    if (!subhost::kernelSwitchUnderstood("qvx_tests")) return 2;
    return RUN_ALL_TESTS();
}
