// Shared helpers of the Jet driver's tests: the Access sample files, a
// temporary directory, running mdbtools' programs and reading their CSV.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace jettest {

namespace fs = std::filesystem;

// Every .mdb and .accdb file among the sample files (tests/data/access),
// sorted; empty when they are missing.
std::vector<std::string> accessFixtures();
// accessFixtures() as the parameters of a test over every sample: one empty
// path when they are missing, so that the test fails.
std::vector<std::string> accessFixtureParams();
// A test name for the sample at `path` (parameter number `index`).
std::string fixtureTestName(const std::string& path, std::size_t index);
// One sample file by its name in tests/data/access, or "" when missing.
std::string fixture(const std::string& relative);

// Runs a program (no shell) and returns its standard output; `ok` says
// whether it exited with 0.
std::string run(const std::vector<std::string>& argv, bool* ok = nullptr);
bool haveProgram(const std::string& name);

// A CSV field as mdb-export writes it: `quoted` tells an empty text from a
// null.
struct CsvField {
    std::string text;
    bool quoted = false;
};
std::vector<std::vector<CsvField>> parseCsv(const std::string& text);

class TempDir {
public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

} // namespace jettest
