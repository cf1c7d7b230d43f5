// The seeded driver of the call harness: a fixed number of cases, or as many as fit
// in a time, each from a buffer made of the seed and the case number, so that any
// case can be run again alone. Files named on the command line (cases an engine
// saved) are run instead, each with every call written out.
//
//   qvx_fuzz [--seed S] [--cases N] [--seconds T] [--case I]... [--trace]
//            [--quicktime] [--host-faults-only] [--long-pictures] [FILE...]
// --quicktime loads the stand-in QuickTime first, so that the QuickDraw import finds
// it, and fails a run in which it never made a picture; --host-faults-only decodes
// the bytes as before the system families' inputs existed (cases found then);
// --long-pictures makes one picture in four of no rows or no columns beside a long
// other side.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pixels/cpu_level.h"
#include "platform/os.h"
#include "tests/fuzz/calls.h"

namespace {

bool report(const std::vector<std::string>& found, const std::string& what) {
    if (found.empty()) return true;
    std::fprintf(stderr, "FINDING in %s:\n", what.c_str());
    for (const std::string& line : found) std::fprintf(stderr, "  %s\n", line.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t seed = 1, cases = 2000;
    std::vector<uint64_t> only;  // cases named one by one
    double seconds = 0;
    fuzz::Limits limits;
    limits.systemFamilies = true;
    bool quickTime = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&] { return i + 1 < argc ? argv[++i] : "0"; };
        if (a == "--seed") seed = std::strtoull(value(), nullptr, 0);
        else if (a == "--cases") cases = std::strtoull(value(), nullptr, 0);
        else if (a == "--seconds") seconds = std::atof(value());
        else if (a == "--case") only.push_back(std::strtoull(value(), nullptr, 0));
        else if (a == "--trace") limits.trace = true;
        else if (a == "--quicktime") quickTime = true;
        else if (a == "--host-faults-only") limits.systemFamilies = false;
        else if (a == "--long-pictures") limits.longPictures = true;
        else files.push_back(a);
    }
    if (!KernelSwitchUnderstood("qvx_fuzz")) return 2;
    if (quickTime && !fuzz::loadStandInQuickTime()) {
        std::fprintf(stderr, "qvx_fuzz: the stand-in QuickTime beside the program does not load\n");
        return 1;
    }
    os::holdScreenConnection();  // as a host with windows of its own does
    fuzz::plugin();
    if (!files.empty()) {
        limits.trace = true;
        bool clean = true;
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            clean = report(fuzz::runCalls(bytes.data(), bytes.size(), limits), file) && clean;
        }
        return clean ? 0 : 1;
    }
    std::printf("qvx_fuzz: seed %llu\n", static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    uint64_t ran = 0;
    for (uint64_t n = 0;; ++n) {
        if (only.empty() ? (seconds > 0 ? elapsed() >= seconds : n >= cases) : n >= only.size()) break;
        const uint64_t index = only.empty() ? n : only[n];
        std::vector<uint8_t> bytes = fuzz::caseBytes(seed, index, 16, 512);
        ++ran;
        if (limits.trace) std::fprintf(stderr, "case %llu\n", static_cast<unsigned long long>(index));
        if (!report(fuzz::runCalls(bytes.data(), bytes.size(), limits), "case " + std::to_string(index))) {
            std::fprintf(stderr, "replay: qvx_fuzz --seed %llu --case %llu --trace\n", static_cast<unsigned long long>(seed),
                         static_cast<unsigned long long>(index));
            return 1;
        }
    }
    std::printf("qvx_fuzz: %llu cases, %llu calls, %llu QuickDraw pictures imported, no finding\n",
                static_cast<unsigned long long>(ran), static_cast<unsigned long long>(fuzz::callsMade()),
                static_cast<unsigned long long>(fuzz::picturesImported()));
    if (quickTime && only.empty() && fuzz::picturesImported() == 0) {
        std::printf("qvx_fuzz: the QuickDraw import never made a picture\n");
        return 1;
    }
    return 0;
}
