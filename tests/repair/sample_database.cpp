// Building, reading and damaging the repair tests' sample databases.
#include "sample_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace repair_test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "orvane-repair-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

namespace {

struct Db {
    explicit Db(const fs::path& file)
    {
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Db() { sqlite3_close(db); }
    void exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string e = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(e + " in " + sql);
        }
    }
    sqlite3* db = nullptr;
};

std::string valueText(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return "N;";
    case SQLITE_INTEGER: return "I" + std::to_string(sqlite3_column_int64(st, i)) + ";";
    case SQLITE_FLOAT: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "R%.17g;", sqlite3_column_double(st, i));
        return buf;
    }
    case SQLITE_TEXT:
        return "T" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), std::size_t(sqlite3_column_bytes(st, i))) + ";";
    default:
        return "B" + std::string(static_cast<const char*>(sqlite3_column_blob(st, i)), std::size_t(sqlite3_column_bytes(st, i))) + ";";
    }
}

} // namespace

void buildSample(const fs::path& file, bool autoVacuum, std::uint32_t pageSize)
{
    Db d(file);
    d.exec("PRAGMA page_size = " + std::to_string(pageSize) + "; PRAGMA auto_vacuum = " + (autoVacuum ? "1" : "0") + ";");
    d.exec("CREATE TABLE Customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT, photo BLOB);"
           "CREATE UNIQUE INDEX Customers_name ON Customers (name);"
           "CREATE TABLE Orders (OrderID INTEGER PRIMARY KEY AUTOINCREMENT, CustomerID INTEGER, Amount REAL, Placed TEXT);"
           "CREATE INDEX Orders_customer ON Orders (CustomerID);"
           "CREATE TABLE Pairs (k TEXT, n INTEGER, v TEXT, PRIMARY KEY (k, n)) WITHOUT ROWID;"
           "CREATE TABLE MSysInfo (Name TEXT, Value TEXT);"
           "INSERT INTO MSysInfo VALUES ('Version', '1.1'), ('Locale', ';LANGID=0x0809;CP=1252;COUNTRY=0');"
           "CREATE VIEW BigOrders AS SELECT * FROM Orders WHERE Amount > 100;"
           "CREATE TRIGGER Orders_stamp AFTER INSERT ON Orders BEGIN UPDATE Orders SET Placed = 'x' WHERE 0; END;"
           "PRAGMA user_version = 7;");
    d.exec("BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(d.db, "INSERT INTO Customers (id, name, note, photo) VALUES (?, ?, ?, ?)", -1, &st, nullptr);
    std::mt19937 random(42);
    for (int i = 1; i <= 3000; ++i) {
        std::string name = "Customer " + std::to_string(i);
        std::string note = i % 10 == 0 ? std::string(5000 + i, char('a' + i % 26)) : "note " + std::to_string(i * 7);
        std::string photo(i % 50 == 0 ? 10000 : 40, '\0');
        for (auto& c : photo) c = char(random());
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        if (i % 13 == 0)
            sqlite3_bind_null(st, 3);
        else
            sqlite3_bind_text(st, 3, note.c_str(), int(note.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 4, photo.data(), int(photo.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(d.db, "INSERT INTO Orders (CustomerID, Amount, Placed) VALUES (?, ?, ?)", -1, &st, nullptr);
    for (int i = 1; i <= 4000; ++i) {
        sqlite3_bind_int(st, 1, i % 3000 + 1);
        sqlite3_bind_double(st, 2, i * 1.25);
        sqlite3_bind_text(st, 3, ("2024-01-" + std::to_string(i % 28 + 1)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(d.db, "INSERT INTO Pairs VALUES (?, ?, ?)", -1, &st, nullptr);
    for (int i = 1; i <= 1500; ++i) {
        sqlite3_bind_text(st, 1, ("key" + std::to_string(i % 37)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, i);
        sqlite3_bind_text(st, 3, std::string(i % 5 == 0 ? 2000 : 20, 'p').c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // Deleted rows stay behind on free pages; they must not come back.
    d.exec("DELETE FROM Customers WHERE id BETWEEN 1000 AND 1400; DELETE FROM Orders WHERE OrderID > 3990; COMMIT");
}

Snapshot snapshot(const fs::path& file)
{
    Snapshot result;
    Db d(file);
    for (const std::string& table : column(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")) {
        bool withoutRowid = table == "Pairs";
        std::string sql = std::string("SELECT ") + (withoutRowid ? "" : "rowid, ") + "* FROM \"" + table + "\"";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(d.db));
        auto& rows = result[table];
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string text;
            for (int i = withoutRowid ? 0 : 1; i < sqlite3_column_count(st); ++i) text += valueText(st, i);
            rows[withoutRowid ? text : std::to_string(sqlite3_column_int64(st, 0))] = text;
        }
        sqlite3_finalize(st);
    }
    return result;
}

std::vector<std::string> column(const fs::path& file, const std::string& sql)
{
    Db d(file);
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(d.db));
    while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(st);
    return out;
}

std::string shellIntegrityCheck(const fs::path& file)
{
    std::string command = "/usr/bin/sqlite3 -readonly '" + file.string() + "' 'PRAGMA integrity_check' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "cannot run sqlite3";
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::vector<std::uint8_t> readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void overwritePage(const fs::path& file, std::uint32_t page, std::uint32_t pageSize, std::uint8_t seed)
{
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    std::mt19937 random(seed);
    std::string garbage(pageSize, '\0');
    for (auto& c : garbage) c = char(random());
    f.seekp(std::streamoff(page - 1) * pageSize);
    f.write(garbage.data(), std::streamsize(garbage.size()));
}

} // namespace repair_test
