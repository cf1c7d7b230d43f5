// What every suite shares: the plugin loaded once through the substitute host, a
// fixture that audits the host after each test, and small picture builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/test_main.h"

// The plugin as built, loaded and registered once per test program.
subhost::Plugin& plugin();
// A fresh load of the plugin (a copy under another name), registered anew.
subhost::Plugin& freshPlugin();

// Runs the current test again in a child process of its own, in which nothing that
// earlier tests loaded is loaded, and returns the child's exit status: 0 when the
// test passed there, -1 when no child could be started or it did not exit.
int runInChildProcess();
// In the child, inChildProcess() (tests/test_main.h) is true.

// The test program's folder, ending in the separator its path uses (empty when the
// system does not say): where the build puts the files tests read.
std::string ExecutableFolder();

// Audits the host after every test: no object alive, no lock held, no misuse.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A picture of the given depth whose rows are given from the top, as 32-bit words
// for depth 32 and as 0x00RRGGBB colours for depths 16 and 24.
subhost::Ref pictureOf(int width, int height, const std::vector<uint32_t>& topDown, int depth = 32);
// A picture filled with reproducible random words (spare byte included).
subhost::Ref randomPicture(int width, int height, uint32_t seed);
