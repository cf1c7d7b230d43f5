// "qvxhost serve": many commands in one process, for test scripts on machines where
// starting a program is slow (Wine in an emulated PC starts in tens of seconds).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace subhost {

// Reads requests from standard input until it ends, runs each through `command` (its
// words, without the program's name) and answers each with its exit status, one line
// on standard output. A request is lines: the folder to run in, the files that take
// the command's standard output and standard error, the number of words, then the
// words. Returns 0 when standard input ended, 2 on a malformed request.
int serve(const std::function<int(std::vector<std::string>&)>& command);

}  // namespace subhost
