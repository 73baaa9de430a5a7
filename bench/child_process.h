// Whole programs timed as child processes (orvane-cli, the sqlite3 shell):
// wall time and peak resident memory of one run.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ChildFigures {
    double seconds = 0;
    long peakBytes = 0;
};

// Runs a program with its output discarded and `input` (a file, or nothing)
// on standard input. A failed run prints its name and gives zero figures.
ChildFigures runChild(const std::vector<std::string>& args, const std::string& input);

// The best time and the largest peak of three runs.
ChildFigures bestOf3(const std::vector<std::string>& args, const std::string& input);

} // namespace bench
