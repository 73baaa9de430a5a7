// Array fetch: the rows of a statement's result read a block at a time
// (SQL_ATTR_ROW_ARRAY_SIZE) into column-wise bound buffers, so that one
// SQLFetch brings many rows and no column of a fixed or bounded size costs
// a call of its own. Columns without a bound on their size (Memo, Binary,
// the server's other types) are read with SQLGetData, each row of the block
// positioned first (SQLSetPos) where the driver allows it (SQL_GD_BLOCK);
// where it does not, the block is one row.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/odbc/odbc_connection.h"

namespace orvane::engine::odbc {

class RowBlock {
public:
    // One result column: its engine type and, for Text, its size in characters.
    struct ColumnShape {
        int type = 0;
        SQLULEN size = 0;
    };
    // Binds the columns of `s`, a block of at most `rows` rows; the binding
    // holds for every execute of `s` until the block is destroyed.
    RowBlock(const Connection& c, Statement& s, const std::vector<ColumnShape>& columns, std::size_t rows);
    ~RowBlock();
    RowBlock(const RowBlock&) = delete;
    RowBlock& operator=(const RowBlock&) = delete;

    // The next block of the executed statement's result: its number of rows,
    // 0 at the end.
    std::size_t fetch(std::string_view context);
    // The value of column `col` (from 1) in row `row` (from 0) of the block;
    // nothing when the driver cut a bound value short (it gave a longer
    // value than the column's size): the caller reads that row otherwise.
    std::optional<Value> get(std::size_t row, int col, std::string_view context);

private:
    struct Bound {
        SQLSMALLINT cType = 0;  // 0: not bound, read with SQLGetData
        SQLLEN width = 0;       // bytes per row
        std::vector<unsigned char> data;
        std::vector<SQLLEN> lengths;
    };
    Statement& s_;
    std::vector<ColumnShape> columns_;
    std::vector<Bound> bound_;
    std::size_t rows_ = 1;
    bool anyUnbound_ = false;
    SQLULEN fetched_ = 0;
    std::vector<SQLUSMALLINT> status_;
    std::size_t positioned_ = static_cast<std::size_t>(-1);  // the row SQLSetPos last chose
};

} // namespace orvane::engine::odbc
