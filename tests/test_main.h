// What the test programs' main (tests/test_main.cpp) tells the tests.
#pragma once

// The flag with which runInChildProcess (tests/support.h) starts a child.
constexpr const char* kChildProcessFlag = "--child-process";
// Whether this program was started with it.
bool inChildProcess();
