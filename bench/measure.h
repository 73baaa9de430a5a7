// Timing and memory figures for the benchmarks.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace bench {

// Seconds since an arbitrary start, monotonic.
double now();

// The best (smallest) of `repeats` timings of `work`, in seconds. The best
// run is the one least disturbed by the rest of the machine.
double bestOf(int repeats, const std::function<void()>& work);

// Resident memory now, and the most the process has had, in bytes
// (/proc/self/statm and VmHWM of /proc/self/status).
long currentRss();
long peakRss();

// "12.3 us", "4.56 ms", "1.23 s".
std::string duration(double seconds);
std::string megabytes(long bytes);

// One line of a result table.
void printRow(const std::string& what, const std::string& rows, double orvane, double shell);
void printHeader(const std::string& title);
// A goal line: "PASS"/"MISS" with the figure and the goal.
void printGoal(const std::string& what, double figure, double goal, const std::string& unit);

} // namespace bench
