/*
 * Runs the current executable again as a child process, waits without a time limit for it to end
 * and returns its exit status, or -1 when it cannot be started or waited for. Arguments are quoted
 * so that the child reads back the same strings, and it shares this process's standard streams.
 */
#include "platform/child_process.h"

#include <windows.h>

#include <cstdio>

namespace os {
namespace {

// One argument as the C runtime's parser reads it back: quoted, with backslashes
// doubled before a quote and quotes escaped.
std::string Quoted(const std::string& argument) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 2 * 1 + 1 = 3; backslashes before other characters
        // stay as they are.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Doubled, or a trailing backslash would escape the closing quote.
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

}  // namespace

int runSelf(const std::vector<std::string>& arguments) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return -1;
    std::string commandLine = Quoted(path);
    for (const std::string& a : arguments) commandLine += " " + Quoted(a);
    // What this process has printed comes first.
    std::fflush(stdout);
    std::fflush(stderr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    // TRUE lets the child inherit the standard handles set above.
    if (!CreateProcessA(path, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD status = 0;
    const bool exited = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                        GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return exited ? static_cast<int>(status) : -1;
}

}  // namespace os
