// Compacting a database of 10,000 and of 1,000,000 rows into a new file,
// against the sqlite3 shell's VACUUM INTO of the same file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_data.h"
#include "bench_sizes.h"
#include "engine/engine.h"
#include "measure.h"
#include "shell_timer.h"

using namespace orvane::engine;
using namespace bench;
namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::string dir = benchDirectory();
    constexpr int repeats = 5;
    printHeader("Compact into a new file");
    std::vector<std::pair<long, double>> ratios;
    for (long n : benchSizes(argc, argv)) {
        std::string path = benchDatabase(dir, n);
        std::string target = (fs::path(dir) / "compacted.db").string();
        std::string shellTarget = (fs::path(dir) / "vacuumed.db").string();
        Engine engine;
        // The two are timed in turn, so that the disk's and the page cache's
        // moods fall on both alike; the best of each counts.
        double best = 1e300, shellBest = 1e300;
        double base = shellBaseline(path, repeats);
        for (int i = 0; i < repeats; ++i) {
            fs::remove(target);
            double start = now();
            engine.compact(path, target);
            best = std::min(best, now() - start);
            fs::remove(shellTarget);
            shellBest = std::min(shellBest, timeShell(path, "VACUUM INTO '" + shellTarget + "';\n", 1) - base);
        }
        printRow("compact / VACUUM INTO", std::to_string(n), best, shellBest);
        std::printf("%-34s %10s %14s %14s\n", "  size of the result", "", megabytes(static_cast<long>(fs::file_size(target))).c_str(),
                    megabytes(static_cast<long>(fs::file_size(shellTarget))).c_str());
        ratios.emplace_back(n, best / shellBest);
        fs::remove(target);
        fs::remove(shellTarget);
    }
    std::printf("\n");
    for (auto [n, ratio] : ratios) printGoal("compact / VACUUM INTO, " + std::to_string(n) + " rows", ratio, 1.15, "x");
    return 0;
}
