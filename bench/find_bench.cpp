// Find first on tables of 10,000 and 1,000,000 rows: on a field without an
// index (a match near the end, and no match), against the sqlite3 shell's
// SELECT ... WHERE ... LIMIT 1; and on an indexed field.
#include <algorithm>
#include <cstdio>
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

// Seconds of finds timed per case, at most.
constexpr double timeBudget = 1.0;

// Joins the copies into one script, so that a single shell process runs the statement `count`
// times.
std::string repeated(const std::string& statement, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += statement;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = benchDirectory();
    constexpr int repeats = 3;
    // Only a wrong find result changes the exit status; a missed goal is merely printed.
    int status = 0;
    printHeader("Find first");
    struct Goal {
        std::string what;
        double figure, goal;
        std::string unit;
    };
    // Goals are gathered here and printed after the loop, so the table's rows stay together.
    std::vector<Goal> goals;
    for (long n : benchSizes(argc, argv)) {
        std::string path = benchDatabase(dir, n);
        std::string rows = std::to_string(n);
        Engine engine;
        auto rs = engine.openRows(path, "", benchTable);
        // Ten records before the end, so an unindexed search passes nearly the whole table. With
        // 10,000 rows the target is ID 9990, whose Qty is 110573. Sizes must be above 10 for the
        // target to exist.
        long target = n - 10;
        int scans = n > 100000 ? 5 : 100;
        struct Case {
            std::string name, condition, where;
            bool found;
            int count;
        };
        // `condition` is the engine's form and `where` the shell's; both must select the same
        // record for the ratio to mean anything. Qty is never negative, so -1 matches nothing.
        const Case cases[] = {
            {"unindexed, match near the end", "[Qty] = " + std::to_string(qtyOf(target)),
             "Qty = " + std::to_string(qtyOf(target)), true, scans},
            {"unindexed, no match", "[Qty] = -1", "Qty = -1", false, scans},
            {"indexed, match near the end", "[Name] = 'name" + std::to_string(target) + "'",
             "Name = 'name" + std::to_string(target) + "'", true, 1000},
        };
        for (const auto& c : cases) {
            // A slow find is timed fewer times, so that the run stays short.
            double probe = bestOf(1, [&] { rs->findFirst(c.condition); });
            // The probe decides how many finds fit the budget, between 1 and the case's own count.
            // A probe of 4 ms allows 250 finds, which an unindexed case on 10,000 rows caps at
            // 100; one of 2 s gives 0.5, raised to 1.
            int count = static_cast<int>(std::clamp(timeBudget / probe, 1.0, static_cast<double>(c.count)));
            // A find that alone exceeds the budget keeps its probe time and is not run again.
            // Otherwise the best batch is divided by its number of finds.
            double t = count == 1 && probe > timeBudget
                           ? probe
                           : bestOf(repeats, [&] {
                                 for (int k = 0; k < count; ++k) rs->findFirst(c.condition);
                             }) / count;
            // Looks at the state the last timed find left in the row set. Column 0 is ID, so the
            // record itself is compared, not just the fact of a match.
            bool found = !rs->noMatch();
            if (found != c.found || (found && rs->value(0).asInteger() != target)) {
                std::printf("WRONG RESULT for %s on %ld rows\n", c.condition.c_str(), n);
                status = 1;
            }
            // The shell runs the case's full count, not the reduced one; both figures are per
            // find, so they still compare. ORDER BY ID makes LIMIT 1 pick the lowest matching key.
            double s = shellPerStatement(
                path, repeated("SELECT * FROM Bench WHERE " + c.where + " ORDER BY ID LIMIT 1;\n", c.count), c.count,
                repeats);
            printRow(c.name, rows, t, s);
            if (c.name.starts_with("unindexed"))
                goals.push_back({c.name + ", " + rows + " rows: orvane / shell", t / s, 1.3, "x"});
            else
                goals.push_back({c.name + ", " + rows + " rows", t * 1e3, 1.0, " ms"});
        }
    }
    std::printf("\n");
    for (const auto& g : goals) printGoal(g.what, g.figure, g.goal, g.unit);
    return status;
}
