// The new database that repair fills: created with the original's page
// size, encoding and header numbers, its schema statements run again, and
// recovered rows written with their rowids kept.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/native/page_reader.h"
#include "engine/native/page_record.h"

namespace orvane::engine::native::page {

// One row of the original's sqlite_master, text in UTF-8.
struct SchemaEntry {
    std::string type;       // table, index, view, trigger
    std::string name;
    std::string tableName;
    std::int64_t rootPage = 0;
    std::string sql;        // empty for automatic indexes
};

// Converts text in the database's encoding (1 UTF-8, 2 UTF-16le, 3 UTF-16be)
// to UTF-8; malformed sequences become U+FFFD.
std::string textToUtf8(const std::string& bytes, std::uint32_t encoding);

std::string quoteIdentifier(const std::string& name);

// Writes recovered rows into one table of the new database.
class TableWriter {
public:
    enum class Outcome { Stored, Conflict, Refused };

    TableWriter(sqlite3* db, std::string table, std::uint32_t encoding);
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    bool withoutRowid() const { return withoutRowid_; }
    // How many values a record of this table can hold.
    std::size_t recordColumns() const { return recordColumns_; }
    // Whether the row's values could be this table's: their number, NOT NULL
    // columns, and no number in a column of TEXT affinity.
    bool fits(const std::vector<RecordValue>& values) const;
    bool hasRowid(std::int64_t rowid);

    // A row that breaks one of the table's constraints is kept in a side
    // table without constraints (conflictTable()), never dropped.
    Outcome insert(std::int64_t rowid, const std::vector<RecordValue>& values);

    std::uint64_t conflicts() const { return conflicts_; }
    const std::string& conflictTable() const { return conflictTable_; }
    const std::string& table() const { return table_; }

private:
    sqlite3_stmt* statementFor(std::size_t count, bool conflictSide);
    bool run(sqlite3_stmt* st, std::int64_t rowid, const std::vector<RecordValue>& values, int& rc);

    sqlite3* db_;
    std::string table_;
    std::uint32_t encoding_;
    bool withoutRowid_ = false;
    std::string rowidName_;                 // rowid, _rowid_ or oid: one that no column uses
    int aliasColumn_ = -1;                   // record position of an INTEGER PRIMARY KEY, -1 for none
    std::size_t recordColumns_ = 0;
    std::vector<std::string> recordColumnNames_;  // in record order
    std::vector<bool> recordColumnInsertable_;
    std::vector<bool> notNull_;
    std::vector<bool> textAffinity_;
    std::map<std::pair<std::size_t, bool>, sqlite3_stmt*> statements_;
    sqlite3_stmt* lookup_ = nullptr;
    std::string conflictTable_;
    std::uint64_t conflicts_ = 0;
};

class RebuiltDatabase {
public:
    // Creates the database at `path` (an empty file) like the original.
    RebuiltDatabase(const std::string& path, const DatabaseHeader& original);
    ~RebuiltDatabase();
    RebuiltDatabase(const RebuiltDatabase&) = delete;
    RebuiltDatabase& operator=(const RebuiltDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs one statement; on failure returns false and SQLite's message.
    bool exec(const std::string& sql, std::string& message);
    TableWriter& writer(const std::string& table);

    // Commits, checks the result with integrity_check, sets the journal
    // mode the original had and closes. Throws Error on failure.
    void finish(bool walMode);

private:
    sqlite3* db_ = nullptr;
    std::uint32_t encoding_ = 1;
    std::map<std::string, std::unique_ptr<TableWriter>> writers_;
};

} // namespace orvane::engine::native::page
