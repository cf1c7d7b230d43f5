// What the test programs' main (tests/test_main.cpp) tells the tests.
#pragma once

#include <optional>

#include "pixels/cpu_level.h"

// The flag with which runInChildProcess (tests/support.h) starts a child.
constexpr const char* kChildProcessFlag = "--child-process";
// Whether this program was started with it.
bool inChildProcess();

// The kernel level this run must be at, when the command line gave one
// (--expect-kernels=NAME).
extern std::optional<CpuLevel> gExpectedKernelLevel;
