/*
 * Spawns the path executablePath finds, passing on this process's environment and open
 * descriptors, then blocks until that child ends.
 */
#include "platform/child_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

#include "platform/os.h"

extern char** environ;

namespace os {

int runSelf(const std::vector<std::string>& arguments) {
    char path[4096];
    if (executablePath(path, sizeof path) == 0) return -1;
    std::vector<char*> argv = {path};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of argv by this null; the other entries point into path and
    // arguments.
    argv.push_back(nullptr);
    // What this process has printed comes first.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    if (posix_spawn(&child, path, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    // exit(3) gives 3; death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace os
