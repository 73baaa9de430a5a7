// Progress of a long command (compact, repair) on standard error, shown only
// when standard error is a terminal: one line, rewritten as the share grows,
// ended when the command ends. Scripts that read standard error see nothing.
#pragma once

#include <string>

#include "engine/progress.h"

namespace orvane::cli {

class TerminalProgress {
public:
    TerminalProgress();
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // Empty (no reports) when standard error is not a terminal.
    const engine::ProgressCallback& callback() const { return callback_; }

private:
    void show(std::string_view phase, double fraction);

    engine::ProgressCallback callback_;
    std::string shown_;  // the line last written, "" when none
};

} // namespace orvane::cli
