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
};

// Makes the calls the bytes describe, on objects they describe, with faults
// injected where they say; after each call the host's audit is read, and at the end
// every object is released and the audit must be empty. Returns what went wrong
// (empty when nothing did). The host is reset before and after.
std::vector<std::string> runCalls(const uint8_t* data, std::size_t size, const Limits& limits);

// Calls made through the host since the program started.
uint64_t callsMade();

// A reproducible buffer for case `index` of a run with `seed`.
std::vector<uint8_t> caseBytes(uint64_t seed, uint64_t index, std::size_t minSize, std::size_t maxSize);

}  // namespace fuzz
