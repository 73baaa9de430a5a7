// Sample databases for the repair tests: built with SQLite in a temporary
// folder, read back as exact row snapshots, and damaged page by page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace repair_test {

// Every row of every table, by table name and key (the rowid, or the whole
// row for a table without rowids), each value with its storage class.
using Snapshot = std::map<std::string, std::map<std::string, std::string>>;

struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
};

// Builds the sample: Customers (3000 rows, long notes and photos that use
// overflow pages, a unique index, rows deleted so that free pages hold stale
// rows), Orders (4000 rows, AUTOINCREMENT, an index), Pairs (WITHOUT ROWID)
// and MSysInfo. `autoVacuum` makes it a file with pointer-map pages; small
// pages make deeper trees.
void buildSample(const std::filesystem::path& file, bool autoVacuum = false, std::uint32_t pageSize = 4096);

Snapshot snapshot(const std::filesystem::path& file);
// Runs SQL on a file and returns the first column of the rows as text.
std::vector<std::string> column(const std::filesystem::path& file, const std::string& sql);
// The sqlite3 shell's answer to PRAGMA integrity_check.
std::string shellIntegrityCheck(const std::filesystem::path& file);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file);
void overwritePage(const std::filesystem::path& file, std::uint32_t page, std::uint32_t pageSize, std::uint8_t seed);

} // namespace repair_test
