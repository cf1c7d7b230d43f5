// "qvxhost run": a picture through a pipeline of calls written as a host program
// writes them, each resolved through the declarations the plugin registered.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "host/picture_files.h"

namespace subhost {

struct RunRequest {
    std::string source;               // a picture file, or a global method that makes a picture
    std::vector<std::string> steps;   // applied in order
    std::string output;               // where the result goes; none: nothing written
    BmpOptions bmp;
};

// Prints what value-returning calls answer on standard output; throws
// std::runtime_error with a one-line message for anything that goes wrong.
void runPipeline(Plugin& plugin, const RunRequest& request);

struct StepsReport {
    std::vector<std::string> printed;  // what "qvxhost run" prints
    std::string lastAnswer;            // "call = value" of the last call that answered
    double secondsInCalls = 0;         // spent inside the plugin's handlers
};

// The steps of a pipeline on `current`, which a step may replace; `report` is
// filled also when a step throws.
void runSteps(Plugin& plugin, Ref& current, const std::vector<std::string>& steps, StepsReport& report);

}  // namespace subhost
