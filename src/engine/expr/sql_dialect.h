// The SQL dialect a find prefilter is written in (sql_filter.h): how names
// are quoted, how text compares without regard to case, how a Like prefix
// is kept, how dates and parameters appear and how a statement asks for its
// first row only. SQLite's dialect, which the native driver speaks, is the
// first; a driver over another SQL database brings its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/value.h"

namespace orvane::engine::expr {

// A piece of SQL with its bound values, one per parameter, in order.
struct SqlClause {
    std::string sql;
    std::vector<Value> params;
};

class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // A table or column name, quoted so that any name is only a name.
    virtual std::string quoteName(std::string_view name) const = 0;
    // A text column as an operand that compares without regard to case
    // (ASCII letters, at least: the prefilter leaves other text out).
    virtual std::string caseless(const std::string& column) const = 0;
    // The placeholder of the next bound value.
    virtual std::string parameter() const { return "?"; }
    // A clause that keeps every text of `column` that begins with `prefix`
    // (ASCII, compared without regard to case); it may keep more. The
    // default is LIKE with the prefix escaped (escapeLike) and '%' after it.
    virtual SqlClause beginsWith(const std::string& column, const std::string& prefix) const;
    // The text with the escape character before each of LIKE's wildcards and
    // before itself.
    virtual std::string escapeLike(std::string_view text) const;
    static constexpr char likeEscape = '\\';
    // The value that a day is compared with in a column of dates kept as
    // text: 'YYYY-MM-DD', with which such texts begin.
    virtual Value dayValue(int year, int month, int day) const;
    // The statement `select` (ending in its ORDER BY) limited to its first row.
    virtual std::string firstRowOnly(const std::string& select) const = 0;
};

// SQLite's: names in double quotes, COLLATE NOCASE, a Like prefix as a
// range (which an index of that collation serves), LIMIT 1.
class SqliteDialect : public SqlDialect {
public:
    std::string quoteName(std::string_view name) const override;
    std::string caseless(const std::string& column) const override;
    SqlClause beginsWith(const std::string& column, const std::string& prefix) const override;
    std::string firstRowOnly(const std::string& select) const override;
};

const SqliteDialect& sqliteDialect();

} // namespace orvane::engine::expr
