// Child processes for the CLI tests. Standard output and error go to files
// rather than pipes, so that a large output can never block the child.
#include "cli_runner.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cli_test {
namespace {

// Runs a program to its end and gives back its exit code and what it wrote. The input is written
// to a file first, the child puts that file and two output files in place of its standard streams,
// and the parent reads the outputs only after waitpid, when the child has finished. The files live
// in a TempDir made for the call, so no call sees another's output.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "orvane-cli-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& text) const
{
    std::string p = file(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input)
{
    TempDir io;
    std::string inPath = io.write("stdin", input), outPath = io.file("stdout"), errPath = io.file("stderr");
    // The pointers lead into program and args, which must stay unchanged until execv; the closing
    // null ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(inPath.c_str(), O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips destructors, so the child does not delete the directory the parent still
        // uses.
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // No settings file of the user's may change what the program does.
        ::setenv("XDG_CONFIG_HOME", io.path().c_str(), 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    RunResult r;
    int status = 0;
    // When fork or waitpid fails, exitCode stays -1.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
    // A child killed by signal 9 gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

RunResult cli(const std::vector<std::string>& args, const std::string& input)
{
    return runProgram(ORVANE_CLI, args, input);
}

std::string sqlite(const fs::path& db, const std::string& sql)
{
    RunResult r = runProgram("/usr/bin/sqlite3", {"-batch", db.string(), sql});
    EXPECT_EQ(r.exitCode, 0) << "sqlite3 failed on: " << sql << "\n" << r.err;
    return r.out;
}

} // namespace cli_test
