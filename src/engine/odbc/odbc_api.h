// The ODBC calls the driver makes, wrapped: handles that free themselves,
// UTF-8 text to and from the driver manager's UTF-16 (the wide calls are
// used throughout, so any data source's text arrives whole), and failures
// turned into engine errors that carry the driver's own diagnostics.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "engine/value.h"

namespace orvane::engine::odbc {

using WideText = std::basic_string<SQLWCHAR>;
WideText toWide(std::string_view utf8);
std::string fromWide(const SQLWCHAR* text, std::size_t units);

// "[SQLSTATE] message" of every diagnostic record of the handle, joined.
std::string diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);
// The SQLSTATE of the first diagnostic record ("" without one).
std::string firstState(SQLSMALLINT handleType, SQLHANDLE handle);

inline bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The environment of every connection (ODBC 3 behaviour), made once.
SQLHENV environment();

// One statement handle on a connection. Each execute closes the cursor of
// the one before; parameters are bound from values for the call only.
class Statement {
public:
    // `secret` is masked in every error text (a password the driver may echo).
    Statement(SQLHDBC dbc, std::string secret);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT handle() const { return stmt_; }

    // Fails with `code`, the context ("Reading 'T'") and the driver's text.
    [[noreturn]] void fail(ErrorCode code, std::string_view context) const;
    void check(SQLRETURN rc, std::string_view context) const;

    // A bound parameter: the value and the column's SQL type it is written to.
    struct Param {
        Value value;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
    };
    void prepare(const std::string& sql, std::string_view context);
    // Binds and executes the prepared statement; returns false for SQL_NO_DATA
    // (an UPDATE or DELETE that touched nothing).
    bool execute(const std::vector<Param>& params, std::string_view context);
    void execDirect(const std::string& sql, const std::vector<Param>& params, std::string_view context);
    // Executes the prepared statement, whose markers take `group` records
    // of `columns` parameters each (a multi-row INSERT), for every record of
    // `params` (record by record, a whole number of groups) in one call:
    // the records are bound column-wise as arrays of parameter sets
    // (SQL_ATTR_PARAMSET_SIZE). A driver without arrays gets one call per group.
    void executeRows(const std::vector<Param>& params, std::size_t columns, std::size_t group, std::string_view context);
    bool fetch(std::string_view context);
    void closeCursor();
    SQLLEN rowCount() const;

    // Column `col` (from 1) of the current row as a value of the storage
    // kind of engine type `type`; null for SQL NULL.
    Value get(int col, int type, std::string_view context);
    std::string getText(int col, std::string_view context);  // "" for NULL
    long long getInteger(int col, std::string_view context, long long ifNull = 0);

private:
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::string secret_;
    std::vector<std::vector<unsigned char>> buffers_;  // bound parameters' data until the next execute
    std::vector<SQLLEN> lengths_;
    std::vector<unsigned char> rows_;  // the parameter sets of executeRows
    void bind(const std::vector<Param>& params, std::string_view context);
};

// A parameter's value as the driver takes it: the C type, the bytes (a
// null has none) and their length or SQL_NULL_DATA, and the column size
// and decimal digits to bind it with.
struct EncodedParam {
    SQLSMALLINT cType = SQL_C_CHAR;
    std::vector<unsigned char> data;
    SQLLEN length = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
};
EncodedParam encodeParam(const Statement::Param& p);

// The value of engine type `type` that the server's text of a value stands
// for: Boolean, Currency (exact) and Date/Time are read from text; every
// other type reads as the text itself.
Value valueFromText(std::string text, int type, std::string_view context);

} // namespace orvane::engine::odbc
