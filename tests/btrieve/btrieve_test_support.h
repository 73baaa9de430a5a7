// Shared helpers of the Btrieve driver's tests: the sample files, temporary
// directories, reading a whole table, and the sqlite3 shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/rowset.h"

namespace btrieve_test {

namespace fs = std::filesystem;

// A sample file under tests/data/btrieve (the test fails when it is absent).
std::string sample(const std::string& name);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }
    // A copy of a sample file in this directory.
    std::string copy(const std::string& sampleName) const;

private:
    fs::path path_;
};

// Every record of a table, through the row set's scan.
std::vector<orvane::engine::Record> readAll(orvane::engine::RowSet& rows);
// The table of a data file opened without a dictionary.
std::vector<orvane::engine::Record> readFile(orvane::engine::Engine& engine, const std::string& path);

// What the sqlite3 shell prints for `sql` on the database `db`.
std::string sqliteShell(const std::string& db, const std::string& sql);

} // namespace btrieve_test
