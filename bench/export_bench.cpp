// orvane-cli export of tables of 10,000 and 1,000,000 rows, against the
// sqlite3 shell writing the same table as CSV, with the peak memory of each
// process: export moves record by record, so its peak must not grow with
// the table.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_data.h"
#include "bench_sizes.h"
#include "measure.h"

using namespace bench;

namespace {

struct ChildFigures {
    double seconds = 0;
    long peakBytes = 0;
};

// Runs a program with its output discarded and `input` (a file) on stdin.
ChildFigures runChild(const std::vector<std::string>& args, const std::string& input)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    double start = now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open("/dev/null", O_WRONLY);
        int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        if (out < 0 || in < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        return {};
    }
    return {now() - start, usage.ru_maxrss * 1024L};
}

ChildFigures bestOf3(const std::vector<std::string>& args, const std::string& input)
{
    ChildFigures best{1e300, 0};
    for (int i = 0; i < 3; ++i) {
        ChildFigures f = runChild(args, input);
        if (f.seconds < best.seconds) best.seconds = f.seconds;
        if (f.peakBytes > best.peakBytes) best.peakBytes = f.peakBytes;
    }
    return best;
}

} // namespace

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
