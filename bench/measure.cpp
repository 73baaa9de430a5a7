// Timing, memory and table printing of the benchmarks.
#include "measure.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace bench {

// The steady clock is not moved by changes to the system time. Its starting point is arbitrary, so
// only differences between two calls mean anything.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// With `repeats` of zero or less, the work never runs and the largest double comes back.
double bestOf(int repeats, const std::function<void()>& work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < repeats; ++i) {
        double start = now();
        work();
        double t = now() - start;
        if (t < best) best = t;
    }
    return best;
}

// The second field of statm is the resident size in pages, hence the page size factor. If the file
// cannot be read, the result is 0.
long currentRss()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

long peakRss()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A search from the end limited to position 0 is a prefix test. VmHWM is the highest
        // resident size so far, in kilobytes; without that line the function gives 0.
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream in(line.substr(6));
            long kb = 0;
            in >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

// The unit follows the size: 0.0005 gives "500.00 us", 0.25 gives "250.000 ms". Negative values,
// possible once a baseline is subtracted, print in microseconds.
std::string duration(double seconds)
{
    char buf[32];
    if (seconds < 1e-3)
        std::snprintf(buf, sizeof buf, "%.2f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(buf, sizeof buf, "%.3f ms", seconds * 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.3f s", seconds);
    return buf;
}

std::string megabytes(long bytes)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return buf;
}

// The column widths match those of printRow; change both together.
void printHeader(const std::string& title)
{
    std::printf("\n%s\n%-34s %10s %14s %14s %8s\n", title.c_str(), "operation", "rows", "orvane", "sqlite3 shell",
                "ratio");
}

// A shell time of zero or below, as from a failed run, prints the ratio as 0.00 and avoids the
// division.
void printRow(const std::string& what, const std::string& rows, double orvane, double shell)
{
    std::printf("%-34s %10s %14s %14s %7.2fx\n", what.c_str(), rows.c_str(), duration(orvane).c_str(),
                duration(shell).c_str(), shell > 0 ? orvane / shell : 0.0);
    // Shows each row as soon as it is measured, even when the output goes to a pipe.
    std::fflush(stdout);
}

// A figure equal to the goal passes. A NaN figure compares false and prints MISS.
void printGoal(const std::string& what, double figure, double goal, const std::string& unit)
{
    std::printf("goal %-50s %10.3f%s (goal <= %.3f%s)  %s\n", what.c_str(), figure, unit.c_str(), goal, unit.c_str(),
                figure <= goal ? "PASS" : "MISS");
    std::fflush(stdout);
}

} // namespace bench
