// Running the sqlite3 shell for the benchmarks.
#include "shell_timer.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "measure.h"

namespace bench {
namespace {

double runOnce(const std::string& db, const std::string& scriptPath)
{
    double start = now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(scriptPath.c_str(), O_RDONLY);
        int out = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::execl("/usr/bin/sqlite3", "sqlite3", "-batch", "-bail", db.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the sqlite3 shell failed on " + db);
    return now() - start;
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
