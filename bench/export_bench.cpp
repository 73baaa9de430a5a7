// orvane-cli export of tables of 10,000 and 1,000,000 rows, against the
// sqlite3 shell writing the same table as CSV, with the peak memory of each
// process: export moves record by record, so its peak must not grow with
// the table.
#include <cstdio>
#include <string>

#include "bench_data.h"
#include "bench_sizes.h"
#include "child_process.h"
#include "measure.h"

using namespace bench;

int main(int argc, char** argv)
{
    std::string dir = benchDirectory();
    std::string script = dir + "/export.sql";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs(".mode csv\n.headers on\nSELECT * FROM Bench ORDER BY ID;\n", f);
        std::fclose(f);
    }
    printHeader("orvane-cli export (whole process)");
    std::vector<std::pair<long, long>> peaks;
    for (long n : benchSizes(argc, argv)) {
        std::string path = benchDatabase(dir, n);
        ChildFigures cli = bestOf3({ORVANE_CLI, "export", path, benchTable}, "");
        ChildFigures shell = bestOf3({"/usr/bin/sqlite3", "-batch", path}, script);
        printRow("export as CSV", std::to_string(n), cli.seconds, shell.seconds);
        std::printf("%-34s %10s %14s %14s\n", "  peak resident memory", "", megabytes(cli.peakBytes).c_str(),
                    megabytes(shell.peakBytes).c_str());
        peaks.emplace_back(n, cli.peakBytes);
    }
    std::printf("\n");
    if (peaks.size() >= 2)
        printGoal("export peak memory, " + std::to_string(peaks.back().first) + " rows minus " +
                      std::to_string(peaks.front().first) + " rows",
                  static_cast<double>(peaks.back().second - peaks.front().second) / 1048576.0, 10, " MB");
    std::remove(script.c_str());
    return 0;
}
