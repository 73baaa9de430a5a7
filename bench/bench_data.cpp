// Generation of the benchmark databases.
#include "bench_data.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>

#include "engine/datetime.h"
#include "engine/engine.h"
#include "engine/schema.h"
#include "engine/value.h"

namespace fs = std::filesystem;
using namespace orvane::engine;

namespace bench {
namespace {

// Row and done count as success along with OK, so the result of sqlite3_step can be passed
// straight in. The message comes from the connection's latest error, so call this before anything
// else uses `db`.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Gives -1 when the file cannot be opened or has no readable Bench table. No real row count equals
// that, so benchDatabase then builds the file anew.
long storedRows(const std::string& path)
{
    sqlite3* db = nullptr;
    long n = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Bench", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        // Finalizing a null statement does nothing, so this also serves the case where the prepare
        // failed.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

void fill(const std::string& path, long rows)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO Bench (ID, Name, Qty, Score, Born) VALUES (?, ?, ?, ?, ?)", -1, &s,
                             nullptr),
          db, "prepare");
    char name[32], born[32];
    for (long i = 1; i <= rows; ++i) {
        std::snprintf(name, sizeof name, "name%ld", i);
        // The day advances by one per record and the hour is i % 24: record 25 lies 25 days and
        // one hour after the base. As 12000 is a multiple of 24, the whole value repeats every
        // 12000 records, so record 12001 has the date of record 1.
        CivilDateTime c = splitDateTime(DateTime{32874.0 + static_cast<double>(i % 12000) + (i % 24) / 24.0});
        std::snprintf(born, sizeof born, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                      c.second);
        sqlite3_bind_int64(s, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so the next turn may overwrite the
        // buffer although the binding outlives the reset.
        sqlite3_bind_text(s, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, qtyOf(i));
        sqlite3_bind_double(s, 4, static_cast<double>(i) / 7.0);
        sqlite3_bind_text(s, 5, born, -1, SQLITE_TRANSIENT);
        check(sqlite3_step(s), db, "insert");
        // Without the reset, the next turn's binds would be refused on a statement that has been
        // stepped.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

} // namespace

// The modulus is prime, so ids 1 to 1000002 give distinct values; id 1000003 gives 0 and after it
// the sequence repeats. For example, id 127 gives 1005713 - 1000003 = 5710.
long qtyOf(long id) { return id * 7919 % 1000003; }

std::string benchDirectory()
{
    const char* dir = std::getenv("ORVANE_BENCH_DIR");
    std::string d = dir && *dir ? dir : "bench-data";
    fs::create_directories(d);
    return d;
}

std::string benchDatabase(const std::string& dir, long rows)
{
    std::string path = (fs::path(dir) / ("bench-" + std::to_string(rows) + ".db")).string();
    // Only the row count is compared. After a change to the columns or to the values fill writes,
    // delete the existing files so that they are generated again.
    if (fs::exists(path) && storedRows(path) == rows) return path;
    fs::remove(path);
    std::fprintf(stderr, "generating %s (%ld rows)...\n", path.c_str(), rows);
    Engine engine;
    {
        auto db = engine.create(path, ";LANGID=0x0809;CP=1252;COUNTRY=0", 0);
        db->createTable(benchTable, {{"ID", type::Long, 4, attr::Counter},
                                     {"Name", type::Text, 50, 0},
                                     {"Qty", type::Long, 4, 0},
                                     {"Score", type::Double, 8, 0},
                                     {"Born", type::DateTime, 8, 0}});
        db->addIndex(benchTable, {"PrimaryKey", {{"ID", false}}, true, true});
    }
    fill(path, rows);
    {
        // ByName is added once the rows are in, so the inserts do not have to maintain it.
        auto db = engine.open(path);
        db->addIndex(benchTable, {"ByName", {{"Name", false}}, false, false});
    }
    return path;
}

} // namespace bench
