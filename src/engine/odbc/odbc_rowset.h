// A row set on one table of a data source, with a connection of its own.
// It moves by key, like the native row set: each move is one query on the
// key (WHERE key > ? ORDER BY key, first row only), so it costs the same on
// any number of rows, and nothing stays open between two calls. The key is
// the primary key, else a unique index of fields that hold no nulls; a
// table or view with neither is read-only (and moves by position).
// Writes are optimistic: the stored record is read again inside the write's
// transaction and must still equal the one the user saw.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/odbc/keyed_pages.h"
#include "engine/rowset.h"

namespace orvane::engine::odbc {

class OdbcRowSet : public RowSet {
public:
    // `readOnly`: the database was opened read-only.
    OdbcRowSet(std::shared_ptr<Connection> connection, TableRef table, std::vector<Column> columns,
               const std::vector<IndexDef>& indexes, bool readOnly);
    ~OdbcRowSet() override;

    bool readOnly() const override { return !reason_.empty(); }
    std::string readOnlyReason() const override { return reason_; }
    void close() override;

protected:
    std::optional<Record> readFirst() override;
    std::optional<Record> readLast() override;
    std::optional<Record> readAfter(const Record& from) override;
    std::optional<Record> readBefore(const Record& from) override;
    std::optional<Record> readKey(std::string_view key) override;
    Record insertRecord(const std::vector<Value>& values) override;
    Record updateRecord(const Record& original, const std::vector<Value>& values) override;
    void deleteRecord(const Record& original) override;
    std::optional<Record> findFirstRecord(const expr::Condition& condition) override;  // odbc_find.cpp
    void scanRecords(const std::function<bool(const Record&)>& visit) override;

private:
    Connection& connection() const;
    Statement& cached(const std::string& sql);
    Statement::Param param(int column, const Value& v) const;
    // The key's values of a record as the user sees it (`hiddenKey`: the
    // values of the key whose columns are not fields).
    std::vector<Value> keyOf(const std::vector<Value>& values, const std::vector<Value>& before) const;
    // The current row of `s` as a record (`position` is the key of a table without one).
    Record readRow(Statement& s, std::int64_t position = -1);
    // The next row of `s`, if any; the cursor is closed after it.
    std::optional<Record> readOne(Statement& s, std::int64_t position = -1);
    std::optional<Record> neighbour(const Record& from, bool forward);
    std::string beyond(const std::vector<Value>& key, bool forward, std::vector<Statement::Param>& params) const;
    std::optional<Record> atPosition(std::int64_t position);
    std::vector<Value> keyValues(std::string_view key) const;
    // " WHERE k1 = ? AND ..." and its parameters.
    std::string locate(const std::vector<Value>& key, std::vector<Statement::Param>& params) const;
    // The stored record under the key, read inside the write's transaction;
    // RecordDeleted or RecordChanged unless it equals `original`.
    void requireUnchanged(const Record& original, const std::vector<Value>& key);

    std::shared_ptr<Connection> conn_;
    TableRef table_;
    std::vector<Column> columns_;
    std::vector<int> key_;      // columns of the key, in key order; empty: moves by position
    std::vector<int> fieldOf_;  // each column's field, -1 for the hidden row column
    std::string reason_;
    std::string from_;      // the quoted table
    std::string select_;    // "SELECT <fields> FROM <table>"
    std::string order_, reversed_;
    std::string readContext_;
    std::map<std::string, std::unique_ptr<Statement>> statements_;
    std::vector<Value> keyScratch_;  // the key's values of the record being read
    KeyedTable keyed_;               // the table as its pages are read
};

} // namespace orvane::engine::odbc
