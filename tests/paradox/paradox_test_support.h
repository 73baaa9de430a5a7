// Helpers of the Paradox tests: temporary copies of the sample tables,
// opening through the driver, and the canonical text of values that the
// pxlib judge speaks too.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/driver.h"
#include "engine/rowset.h"
#include "engine/settings.h"

namespace paradox_test {

namespace fs = std::filesystem;
using namespace orvane::engine;

// A fresh directory, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return path_; }
    std::string name() const { return path_.string() + "/"; }

private:
    fs::path path_;
};

struct Opened {
    std::unique_ptr<Driver> driver;
    Settings settings;
    std::unique_ptr<Database> db;
};

// Opens `dir` with `connect` ("Paradox 3.X;" and what follows) through the Paradox driver.
Opened openDir(const std::string& dir, const std::string& ini = {}, bool readOnly = false,
               const std::string& connect = "Paradox 3.X;");

// tests/data/paradox
fs::path sampleDir();
// Copies the sample folder `sub` ("db", "fields", ...) into `to`.
void copySamples(const std::string& sub, const fs::path& to);

// The canonical text of a value of field `type` (the Paradox type byte),
// as pxlib_judge writes it.
std::string canonical(const Value& v, int paradoxType);

// Every record of the row set in canonical text; `types` the Paradox type
// byte of each field.
std::vector<std::vector<std::string>> canonicalRows(RowSet& rows, const std::vector<int>& types);

// The error number `f` throws, 0 when it throws none.
int errorOf(const std::function<void()>& f);

std::vector<std::uint8_t> readBytes(const fs::path& p);
void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& b);

} // namespace paradox_test
