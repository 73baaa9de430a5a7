// Helpers of the xBase tests: temporary directories, opening through the
// driver, and running the outside judges (python3-dbfread, Perl's XBase).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "engine/rowset.h"
#include "engine/settings.h"

namespace xbase_test {

namespace fs = std::filesystem;
using namespace orvane::engine;

// A fresh directory, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return path_; }
    // The directory as the program passes it: with a trailing separator.
    std::string name() const { return path_.string() + "/"; }

private:
    fs::path path_;
};

struct Opened {
    std::unique_ptr<Driver> driver;
    Settings settings;
    std::unique_ptr<Database> db;
};

// Opens `dir` with the connect string "<kind>;" through the xBase driver.
Opened openDir(const std::string& dir, const std::string& kind = "dBase III", const std::string& ini = {},
               bool readOnly = false);
OpenRequest request(const std::string& dir, const std::string& kind, const Settings* settings);

// The text form of every value of every record, one line per record, fields
// separated by '|'.
std::vector<std::string> dumpRows(RowSet& rows);

// Runs a command and returns its standard output; `status` gets the exit code.
std::string run(const std::string& command, int* status = nullptr);
// A judge script from the judges folder: "dbf_dump.py" or "dbf_dump.pl".
std::string judge(const std::string& script);
std::string shellQuote(const std::string& s);
bool havePython();
bool havePerlXBase();

std::string fixtures();  // tests/data/dbase; "" when it is missing
// The code of the Error that `f` throws (whose text must say something); ErrorCode::None when it throws none.
ErrorCode errorOf(const std::function<void()>& f);
std::vector<std::uint8_t> readBytes(const fs::path& p);
void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& b);

} // namespace xbase_test

namespace xbase_test {

// What a judge printed for one table.
struct JudgeValue {
    char kind = 'N';
    std::string payload;  // decoded: text as UTF-8, bytes as hex
};
struct JudgeField {
    std::string name;
    char type = 'C';
    int length = 0, decimals = 0;
};
struct JudgeTable {
    std::string error;  // the judge could not read the file
    std::vector<JudgeField> fields;
    std::vector<std::vector<JudgeValue>> records;
};
JudgeTable parseJudge(const std::string& output);
// Runs dbf_dump.py (with an encoding, or the judge's own guess when empty).
JudgeTable dbfread(const std::string& file, const std::string& encoding = {});
JudgeTable perlXBase(const std::string& file, const std::string& encoding);
// "" when our value equals the judge's, else a description of the difference.
std::string differs(const Value& ours, const JudgeValue& theirs);
// Every record of a row set compared with a judge's records.
std::string compareRows(RowSet& rows, const JudgeTable& judge);

} // namespace xbase_test
