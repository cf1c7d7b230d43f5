/*
 * Draws a progress bar on one line of standard error, each drawing starting with a carriage return
 * to overwrite the last; the constructor decides once whether to show it, and both drawing and
 * final clearing obey that.
 */
#include "host/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define QVX_ISATTY _isatty
#else
#include <unistd.h>
#define QVX_ISATTY isatty
#endif

namespace subhost {
namespace {

constexpr int kBarWidth = 30;
constexpr std::size_t kLabelWidth = 40;

}  // namespace

bool standardErrorIsTerminal() { return QVX_ISATTY(2) != 0; }

Progress::Progress(int total, bool shown) : total_(total), active_(shown && total > 0 && standardErrorIsTerminal()) {}

Progress::~Progress() {
    if (active_) std::fprintf(stderr, "\r%*s\r", kBarWidth + static_cast<int>(kLabelWidth) + 20, "");
}

void Progress::at(int done, const std::string& label) {
    if (!active_) return;
    // Integer division rounds down: 3 of 12 gives 90 / 12, so 7 filled cells and 23 dashes.
    int filled = total_ ? done * kBarWidth / total_ : 0;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kBarWidth, '-');
    std::string shown = label.size() > kLabelWidth ? label.substr(0, kLabelWidth - 3) + "..." : label;
    std::fprintf(stderr, "\r[%s] %d/%d %-*s", bar.c_str(), done, total_, static_cast<int>(kLabelWidth), shown.c_str());
    std::fflush(stderr);
}

}  // namespace subhost
