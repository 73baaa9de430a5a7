// Running orvane-cli and the sqlite3 shell as child processes, and temporary
// directories for the databases they work on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cli_test {

struct RunResult {
    int exitCode = -1;  // the exit status, or 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs `program` with `args`, feeding `input` on standard input.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = {});

// Runs orvane-cli.
RunResult cli(const std::vector<std::string>& args, const std::string& input = {});

// Runs one statement in the sqlite3 shell on `db` and returns its output
// (list mode, '|' between columns). Fails the test when the shell fails.
std::string sqlite(const std::filesystem::path& db, const std::string& sql);

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes `text` to a file in the directory and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

} // namespace cli_test
