// Binding a result's columns for array fetch, and reading values out of
// the bound buffers.
#include "engine/odbc/row_block.h"

#include <algorithm>
#include <cstring>

namespace orvane::engine::odbc {
namespace {

// Text of the server's numbers, dates and Booleans fits in this many UTF-16 units.
constexpr SQLLEN shortTextUnits = 64;
constexpr std::size_t maxBlockBytes = 8u << 20;

} // namespace

RowBlock::RowBlock(const Connection& c, Statement& s, const std::vector<ColumnShape>& columns, std::size_t rows)
    : s_(s), columns_(columns), bound_(columns.size()), rows_(rows == 0 ? 1 : rows)
{
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Bound& b = bound_[i];
        const ColumnShape& col = columns_[i];
        switch (col.type) {
        case type::Byte:
        case type::Integer:
        case type::Long:
        case type::BigInt: b = {SQL_C_SBIGINT, sizeof(SQLBIGINT), {}, {}}; break;
        case type::Single: b = {SQL_C_FLOAT, sizeof(SQLREAL), {}, {}}; break;
        case type::Double: b = {SQL_C_DOUBLE, sizeof(SQLDOUBLE), {}, {}}; break;
        case type::Boolean:
        case type::Currency:
        case type::DateTime: b = {SQL_C_WCHAR, (shortTextUnits + 1) * SQLLEN(sizeof(SQLWCHAR)), {}, {}}; break;
        case type::Text:
            // A character may take two UTF-16 units; one more for the terminator.
            if (col.size > 0 && col.size <= 255)
                b = {SQL_C_WCHAR, (2 * static_cast<SQLLEN>(col.size) + 1) * SQLLEN(sizeof(SQLWCHAR)), {}, {}};
            break;
        default: break;
        }
        anyUnbound_ = anyUnbound_ || b.cType == 0;
    }
    // The buffers of a block stay within a few megabytes, however wide its rows.
    SQLLEN rowBytes = 0;
    for (const Bound& b : bound_) rowBytes += b.width + SQLLEN(sizeof(SQLLEN));
    rows_ = std::max<std::size_t>(1, std::min<std::size_t>(rows_, maxBlockBytes / static_cast<std::size_t>(rowBytes + 1)));
    if (anyUnbound_ && !c.getDataInBlocks()) {
        rows_ = 1;
        // Without SQLGetData on any column, nothing is bound and every column is read in order.
        if (!c.getDataAnyColumn())
            for (Bound& b : bound_) b = {};
    }
    const std::string context = "Preparing to read in blocks of rows";
    s_.check(SQLSetStmtAttr(s_.handle(), SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0), context);
    SQLRETURN rc = SQLSetStmtAttr(s_.handle(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows_), 0);
    if (!succeeded(rc)) {
        rows_ = 1;  // a driver without block cursors
        SQLSetStmtAttr(s_.handle(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows_), 0);
    } else {
        SQLULEN given = rows_;  // a driver may offer fewer rows than asked
        SQLGetStmtAttr(s_.handle(), SQL_ATTR_ROW_ARRAY_SIZE, &given, 0, nullptr);
        if (given >= 1 && given < rows_) rows_ = given;
    }
    status_.assign(rows_, SQL_ROW_SUCCESS);
    s_.check(SQLSetStmtAttr(s_.handle(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0), context);
    s_.check(SQLSetStmtAttr(s_.handle(), SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0), context);
    for (std::size_t i = 0; i < bound_.size(); ++i) {
        Bound& b = bound_[i];
        if (b.cType == 0) continue;
        b.data.assign(static_cast<std::size_t>(b.width) * rows_, 0);
        b.lengths.assign(rows_, 0);
        s_.check(SQLBindCol(s_.handle(), static_cast<SQLUSMALLINT>(i + 1), b.cType, b.data.data(), b.width, b.lengths.data()),
                 context);
    }
}

RowBlock::~RowBlock()
{
    SQLHSTMT h = s_.handle();
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_UNBIND);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

std::size_t RowBlock::fetch(std::string_view context)
{
    fetched_ = 0;
    positioned_ = static_cast<std::size_t>(-1);
    SQLRETURN rc = SQLFetch(s_.handle());
    if (rc == SQL_NO_DATA) return 0;
    s_.check(rc, context);
    for (std::size_t r = 0; r < fetched_ && r < rows_; ++r)
        if (status_[r] == SQL_ROW_ERROR) s_.fail(ErrorCode::ServerError, context);
    return std::min<std::size_t>(fetched_, rows_);
}

std::optional<Value> RowBlock::get(std::size_t row, int col, std::string_view context)
{
    const std::size_t i = static_cast<std::size_t>(col - 1);
    const Bound& b = bound_[i];
    const int type = columns_[i].type;
    if (b.cType == 0) {
        if (rows_ > 1 && positioned_ != row) {
            s_.check(SQLSetPos(s_.handle(), static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE), context);
            positioned_ = row;
        }
        return s_.get(col, type, context);
    }
    const SQLLEN length = b.lengths[row];
    if (length == SQL_NULL_DATA) return Value();
    const unsigned char* at = b.data.data() + static_cast<std::size_t>(b.width) * row;
    switch (b.cType) {
    case SQL_C_SBIGINT: {
        SQLBIGINT n;
        std::memcpy(&n, at, sizeof n);
        return Value::integer(n);
    }
    case SQL_C_FLOAT: {
        SQLREAL f;
        std::memcpy(&f, at, sizeof f);
        return Value::single(f);
    }
    case SQL_C_DOUBLE: {
        SQLDOUBLE d;
        std::memcpy(&d, at, sizeof d);
        return Value::real(d);
    }
    default: break;
    }
    if (length == SQL_NO_TOTAL || length < 0 || length > b.width - SQLLEN(sizeof(SQLWCHAR))) return std::nullopt;
    return valueFromText(fromWide(reinterpret_cast<const SQLWCHAR*>(at), static_cast<std::size_t>(length) / sizeof(SQLWCHAR)),
                         type, context);
}

} // namespace orvane::engine::odbc
