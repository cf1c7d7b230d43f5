// The test programs' main: GoogleTest's own, except that a run in which no test
// was selected fails (a mistyped --gtest_filter would otherwise pass, having
// tested nothing), and that a child started by runInChildProcess knows it is one.
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/test_main.h"

namespace {
bool gChildProcess = false;
}  // namespace

bool inChildProcess() { return gChildProcess; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kChildProcessFlag) == 0) gChildProcess = true;
    const int status = RUN_ALL_TESTS();
    if (!GTEST_FLAG_GET(list_tests) && testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "FAILED: no test was selected (--gtest_filter=%s), so nothing was tested\n",
                     GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    return status;
}
