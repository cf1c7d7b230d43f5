// The test programs' main: GoogleTest's own, except that
// - a run in which no test was selected fails (a mistyped --gtest_filter would
//   otherwise pass, having tested nothing);
// - a kernel switch (QVX_KERNELS) that names no level is refused, and
//   --expect-kernels=LEVEL names the level the kernels must run at, told apart
//   from the switch so that a switch lost on its way shows;
// - a child started by runInChildProcess knows it is one.
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/test_main.h"

std::optional<CpuLevel> gExpectedKernelLevel;

namespace {
bool gChildProcess = false;
}  // namespace

bool inChildProcess() { return gChildProcess; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    static const char kExpect[] = "--expect-kernels=";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kChildProcessFlag) == 0) {
            gChildProcess = true;
            continue;
        }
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
    if (!KernelSwitchUnderstood("qvx_tests")) return 2;
    const int status = RUN_ALL_TESTS();
    if (!GTEST_FLAG_GET(list_tests) && testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "FAILED: no test was selected (--gtest_filter=%s), so nothing was tested\n",
                     GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    return status;
}
