// Progress of a long run on standard error: a bar with a counter and the item in
// hand, redrawn in place. Silent when standard error is no terminal, so that logs
// and pipes get only what the run reports.
#pragma once

#include <string>

namespace subhost {

class Progress {
public:
    // `shown` false keeps it silent whatever standard error is.
    Progress(int total, bool shown = true);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();  // clears the line
    // Item number `done` (from 0) is starting; `label` says what it is.
    void at(int done, const std::string& label);

private:
    int total_;
    bool active_;
};

bool standardErrorIsTerminal();

}  // namespace subhost
