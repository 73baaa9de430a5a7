// Progress on standard error when it is a terminal (terminal_progress.h).
#include "cli/terminal_progress.h"

#include <cstdio>
#include <unistd.h>

namespace orvane::cli {

TerminalProgress::TerminalProgress()
{
    if (::isatty(STDERR_FILENO))
        callback_ = [this](std::string_view phase, double fraction) { show(phase, fraction); };
}

TerminalProgress::~TerminalProgress()
{
    if (!shown_.empty()) std::fputs("\n", stderr);
}

void TerminalProgress::show(std::string_view phase, double fraction)
{
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    std::string line = std::string(phase) + ": " + std::to_string(int(fraction * 100 + 0.5)) + "%";
    if (line == shown_) return;  // a terminal need not be written for every page
    // Blanks over the rest of a longer line that was there before.
    std::string out = "\r" + line;
    if (shown_.size() > line.size()) out += std::string(shown_.size() - line.size(), ' ');
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    shown_ = std::move(line);
}

} // namespace orvane::cli
