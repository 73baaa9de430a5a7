// A keyed table read in pages of its key order: the SQL of a page (the
// records after one key and up to another, or a number of them), how a
// result row becomes a record, and a reader of pages on one connection.
// The row set's scan and its read-ahead (read_ahead.h) read through these,
// each reader on a connection of its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/odbc/odbc_catalog.h"
#include "engine/odbc/record_key.h"
#include "engine/odbc/row_block.h"
#include "engine/rowset.h"

namespace orvane::engine::odbc {

struct KeyedTable {
    std::string from;     // the quoted table
    std::string select;   // "SELECT <columns> FROM <table>"
    std::string order;    // " ORDER BY k1, k2"
    std::vector<std::string> keyNames;  // the key's quoted columns, in key order
    std::vector<int> key;               // the key's columns (from 0); empty: the record's position is its key
    std::vector<Column> columns;
    std::vector<int> fieldOf;           // each column's field, -1 for the hidden row column
    std::size_t fieldCount = 0;
    std::string context;                // "Reading 'T'"

    // "(k1 > ?) OR (k1 = ? AND k2 > ?) ...": the records beyond `key` in key
    // order (before it when not `forward`), whether or not its record exists.
    std::string beyond(const std::vector<Value>& key, bool forward, std::vector<Statement::Param>& params) const;
    // "(k1 < ?) OR (k1 = ? AND k2 <= ?) ...": the records up to `key`, its own included.
    std::string upTo(const std::vector<Value>& key, std::vector<Statement::Param>& params) const;

    // "(k1 OP ?) OR (k1 = ? AND k2 OP ?) ...", the last level's OP `lastOp`.
    std::string compare(const std::vector<Value>& key, const char* op, const char* lastOp,
                        std::vector<Statement::Param>& params) const;

    // Fills `r` with the values `column(c)` gives for each column c (from 1)
    // and its bookmark; false when a column gives none. `scratch` holds the
    // key's values meanwhile.
    template <typename ColumnValue>
    bool fill(Record& r, std::vector<Value>& scratch, ColumnValue&& column, std::int64_t position = -1) const;
};

// Reads pages of a keyed table on one connection, in blocks of rows
// (row_block.h) where the driver allows it. A value the driver cuts short (a
// column longer than its declared size, as SQLite allows) sends the rest of
// the page, and every later one, through SQLGetData, from the last record
// read whole. Its statements stay prepared from one page to the next.
class PageReader {
public:
    PageReader(const Connection& c, const KeyedTable& table);
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // A further condition of a read: SQL and its parameters.
    struct Condition {
        std::string sql;
        std::vector<Statement::Param> params;
    };
    // Visits in key order the records beyond `after` (from the first when
    // null) and up to `upTo` (to the end when null) that meet `also` (when
    // given), at most `limit` of them (0: every one). `visit` may move from
    // the record it is given; when it returns false the read stops and
    // stopped() says so. Returns the number of records visited.
    std::size_t read(const std::vector<Value>* after, const std::vector<Value>* upTo, int limit,
                     const std::function<bool(Record&)>& visit, const Condition* also = nullptr);
    bool stopped() const { return stopped_; }
    // The key's values of the last record visited.
    std::vector<Value> lastKey() const;
    // The key of the record `offset` records beyond `after` in key order
    // (0: the next one); nothing when there are not that many. PostgreSQL
    // and SQLite only (LIMIT ... OFFSET).
    std::optional<std::vector<Value>> keyAt(const std::vector<Value>& after, int offset);
    // The largest value of the key's first column; nothing in an empty table.
    std::optional<Value> largestFirst();

private:
    struct Prepared {
        std::unique_ptr<Statement> statement;
        std::unique_ptr<RowBlock> block;  // destroyed before its statement
    };
    Prepared& prepared(const std::string& sql, bool inBlocks);

    const Connection& c_;
    const KeyedTable& t_;
    std::vector<RowBlock::ColumnShape> shapes_;
    std::map<std::string, Prepared> statements_;
    bool inBlocks_ = true;
    bool stopped_ = false;
    Record row_;
    std::vector<Value> scratch_;
    std::string lastKey_;
};

template <typename ColumnValue>
bool KeyedTable::fill(Record& r, std::vector<Value>& scratch, ColumnValue&& column, std::int64_t position) const
{
    r.values.resize(fieldCount);
    scratch.assign(key.empty() ? 1 : key.size(), Value());
    if (key.empty()) scratch[0] = Value::integer(position);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::optional<Value> v = column(static_cast<int>(i) + 1);
        if (!v) return false;
        for (std::size_t k = 0; k < key.size(); ++k)
            if (key[k] == static_cast<int>(i)) scratch[k] = *v;
        if (fieldOf[i] >= 0) r.values[static_cast<std::size_t>(fieldOf[i])] = std::move(*v);
    }
    r.key = encodeKey(scratch);
    return true;
}

} // namespace orvane::engine::odbc
