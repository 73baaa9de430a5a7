// Row sets on tables of 10,000 and 1,000,000 rows: opening one, and moving
// next, previous, first and last, against the sqlite3 shell running the
// keyed statement of each move; then the memory of a walk through every row.
// A move must cost the same whatever the size of the table, and the walk
// must not grow the process.
#include <cstdio>
#include <map>
#include <string>

#include "bench_data.h"
#include "bench_sizes.h"
#include "engine/engine.h"
#include "engine/rowset.h"
#include "measure.h"
#include "shell_timer.h"

using namespace orvane::engine;
using namespace bench;

namespace {

constexpr int moves = 5000;
constexpr int repeats = 3;

// Reads every value of the current record, as a window or export would.
std::size_t touch(const RowSet& rs)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < rs.fields().size(); ++i) n += static_cast<std::size_t>(rs.value(static_cast<int>(i)).kind());
    return n;
}

std::string repeated(const std::string& statement, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += statement;
    return s;
}

struct MoveFigures {
    double orvane = 0, shell = 0;
};

} // namespace

int main(int argc, char** argv)
{
    std::string dir = benchDirectory();
    std::map<long, std::map<std::string, MoveFigures>> figures;
    volatile std::size_t sink = 0;
    auto sizes = benchSizes(argc, argv);

    printHeader("Row sets: cost of one operation");
    for (long n : sizes) {
        std::string path = benchDatabase(dir, n);
        std::string rows = std::to_string(n);
        Engine engine;
        int count = static_cast<int>(std::min<long>(moves, n - 1));

        constexpr int opens = 200;
        double open = bestOf(repeats, [&] {
                          for (int k = 0; k < opens; ++k) sink = sink + touch(*engine.openRows(path, "", benchTable));
                      }) / opens;
        double openShell = shellPerStatement(
            path, repeated(".open " + path + "\nSELECT * FROM Bench ORDER BY ID LIMIT 1;\n", opens), opens, repeats);
        printRow("open row set (and read first)", rows, open, openShell);
        figures[n]["open"] = {open, openShell};

        auto rs = engine.openRows(path, "", benchTable);
        auto timeMoves = [&](Move start, Move step, int k) {
            return bestOf(repeats, [&] {
                       rs->move(start);
                       for (int i = 0; i < k; ++i) {
                           rs->move(step);
                           sink = sink + touch(*rs);
                       }
                   }) / k;
        };
        std::string nextScript, previousScript;
        for (int i = 1; i <= count; ++i) {
            nextScript += "SELECT * FROM Bench WHERE ID > " + std::to_string(i) + " ORDER BY ID LIMIT 1;\n";
            previousScript += "SELECT * FROM Bench WHERE ID < " + std::to_string(n - i + 1) + " ORDER BY ID DESC LIMIT 1;\n";
        }
        struct Case {
            std::string name;
            Move start, step;
            int count;
            std::string script;
        };
        const Case cases[] = {
            {"move next", Move::First, Move::Next, count, nextScript},
            {"move previous", Move::Last, Move::Previous, count, previousScript},
            {"move first", Move::First, Move::First, count, repeated("SELECT * FROM Bench ORDER BY ID LIMIT 1;\n", count)},
            {"move last", Move::Last, Move::Last, count, repeated("SELECT * FROM Bench ORDER BY ID DESC LIMIT 1;\n", count)},
        };
        for (const auto& c : cases) {
            double t = timeMoves(c.start, c.step, c.count);
            double s = shellPerStatement(path, c.script, c.count, repeats);
            printRow(c.name, rows, t, s);
            figures[n][c.name] = {t, s};
        }
    }

    if (sizes.size() >= 2) {
        long small = sizes.front(), large = sizes.back();
        std::printf("\n");
        for (const char* name : {"move next", "move previous", "move first", "move last"})
            printGoal(std::string(name) + ": " + std::to_string(large) + " rows / " + std::to_string(small) + " rows",
                      figures[large][name].orvane / figures[small][name].orvane, 1.5, "x");
    }

    // Memory of a walk through the largest table.
    long n = sizes.back();
    std::string path = benchDatabase(dir, n);
    Engine engine;
    auto rs = engine.openRows(path, "", benchTable);
    long before = currentRss(), peakBefore = peakRss();
    long walked = 0;
    double start = now();
    for (; rs->hasCurrent(); rs->moveNext()) {
        sink = sink + touch(*rs);
        ++walked;
    }
    double walk = now() - start;
    long after = currentRss(), peakAfter = peakRss();
    std::printf("\nWalk through all %ld rows with move next: %s (%s a row)\n", walked, duration(walk).c_str(),
                duration(walk / static_cast<double>(walked)).c_str());
    std::printf("resident memory before %s, after %s; peak before %s, after %s\n", megabytes(before).c_str(),
                megabytes(after).c_str(), megabytes(peakBefore).c_str(), megabytes(peakAfter).c_str());
    printGoal("memory growth during the walk (current RSS)", static_cast<double>(after - before) / 1048576.0, 10, " MB");
    printGoal("memory growth during the walk (peak RSS)", static_cast<double>(peakAfter - peakBefore) / 1048576.0, 10,
              " MB");
    return walked == n ? 0 : 1;
}
