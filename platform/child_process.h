// Running the test program again in a process of its own, for tests that need a
// process in which nothing has been loaded yet. Built into the test program only.
#pragma once

#include <string>
#include <vector>

namespace os {

// Runs the process's own executable with the given arguments, sharing its standard
// output and error, and waits for it. Returns its exit status, or -1 when it could
// not be started or did not exit by itself.
int runSelf(const std::vector<std::string>& arguments);

}  // namespace os
