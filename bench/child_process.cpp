// Child processes of the benchmarks, timed with their peak memory (wait4).
#include "child_process.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "measure.h"

namespace bench {

ChildFigures runChild(const std::vector<std::string>& args, const std::string& input)
{
    std::vector<char*> argv;
    // The pointers refer into `args`, which outlives the child's start; execv does not modify the
    // strings.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Started before the fork, so process creation and program loading are part of the time.
    double start = now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open("/dev/null", O_WRONLY);
        int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        // _exit skips the stdio cleanup, which would otherwise write the parent's buffered output
        // a second time.
        if (out < 0 || in < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // A child ended by a signal counts as failed, like one with a nonzero exit code.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        return {};
    }
    // Linux reports ru_maxrss in kilobytes.
    return {now() - start, usage.ru_maxrss * 1024L};
}

// Time and peak are picked independently: runs of 2 s with 10 MB and 1 s with 8 MB give 1 s and 10
// MB.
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

} // namespace bench
