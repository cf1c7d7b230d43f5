// The call harness under libFuzzer: a finding ends the run, which keeps the case.
#include <cstdio>
#include <cstdlib>

#include "pixels/cpu_level.h"
#include "tests/fuzz/calls.h"

// Loads the plugin once before the first input, then decodes each input into plugin calls and
// aborts if they report anything.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!KernelSwitchUnderstood("qvx_libfuzzer")) std::exit(2);
    fuzz::plugin();
    std::atexit([] { std::fprintf(stderr, "qvx_libfuzzer: %llu calls\n", static_cast<unsigned long long>(fuzz::callsMade())); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Same decoding flags as qvx_fuzz sets by default; with others, a case saved here would replay
    // there as different calls.
    static const fuzz::Limits limits = [] {
        fuzz::Limits l;
        l.systemFamilies = true;
        return l;
    }();
    std::vector<std::string> found = fuzz::runCalls(data, size, limits);
    if (found.empty()) return 0;
    for (const std::string& line : found) std::fprintf(stderr, "FINDING: %s\n", line.c_str());
    // The abort signal makes libFuzzer save the input; the exit handler's call total is not
    // printed then.
    std::abort();
}
