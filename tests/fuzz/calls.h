// Calls of every method, property and class member the plugin registered, made by
// their declarations with arguments decoded from a buffer of bytes: the one harness
// behind the seeded driver, the coverage-guided engine and the soak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace fuzz {

// The plugin as built, loaded once.
subhost::Plugin& plugin();

struct Limits {
    int calls = 12;          // calls decoded from one buffer at most
    int largeSide = 700;     // the longest side of a large picture
    int largeOneIn = 24;     // how rarely a picture is large
    bool trace = false;      // each call written to stderr before it is made
    // The system families' own inputs: the platform's system calls failed at
    // random points, QuickDraw pictures among the strings and, with the stand-in
    // QuickTime loaded, its answers scripted. Off, the bytes decode as they did
    // before these existed, so that cases found then replay as they were.
    bool systemFamilies = false;
    // One picture in four with no rows or no columns beside a long other side (up
    // to 2^31 - 1 wide with no rows). Off, the bytes decode as without it.
    bool longPictures = false;
};

// Makes the calls the bytes describe, on objects they describe, with faults
// injected where they say; after each call the host's audit is read, and at the end
// every object is released and the audit must be empty. Returns what went wrong
// (empty when nothing did). The host is reset before and after.
std::vector<std::string> runCalls(const uint8_t* data, std::size_t size, const Limits& limits);

// Calls made through the host since the program started.
uint64_t callsMade();
// Pictures the QuickDraw import made since the program started.
uint64_t picturesImported();

// Loads the stand-in QuickTime from its folder beside the program (standin/), so
// that the plugin's search finds it as the module of that name already loaded and
// the harness can script its answers; false when it does not load.
bool loadStandInQuickTime();

// A reproducible buffer for case `index` of a run with `seed`.
std::vector<uint8_t> caseBytes(uint64_t seed, uint64_t index, std::size_t minSize, std::size_t maxSize);

}  // namespace fuzz
