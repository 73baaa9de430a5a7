// Running the sqlite3 shell for the benchmarks.
#include "shell_timer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "child_process.h"

namespace bench {
namespace {

double runOnce(const std::string& db, const std::string& scriptPath)
{
    ChildFigures f = runChild({"/usr/bin/sqlite3", "-batch", "-bail", db}, scriptPath);
    if (f.seconds == 0) throw std::runtime_error("the sqlite3 shell failed on " + db);
    return f.seconds;
}

} // namespace

double timeShell(const std::string& db, const std::string& script, int repeats)
{
    std::string path = db + ".bench-script.sql";
    std::ofstream(path, std::ios::binary) << script;
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) best = std::min(best, runOnce(db, path));
    std::remove(path.c_str());
    return best;
}

double shellBaseline(const std::string& db, int repeats)
{
    return timeShell(db, "SELECT count(*) FROM sqlite_master;\n", repeats);
}

double shellPerStatement(const std::string& db, const std::string& script, int count, int repeats)
{
    double total = timeShell(db, script, repeats);
    double base = shellBaseline(db, repeats);
    return std::max(total - base, 0.0) / count;
}

} // namespace bench
