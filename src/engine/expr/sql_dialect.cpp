// The default dialect rules and SQLite's.
#include "engine/expr/sql_dialect.h"

#include <cstdio>

namespace orvane::engine::expr {

SqlClause SqlDialect::beginsWith(const std::string& column, const std::string& prefix) const
{
    return {caseless(column) + " LIKE " + parameter() + " ESCAPE '" + std::string(1, likeEscape) + "'",
            {Value::text(escapeLike(prefix) + "%")}};
}

std::string SqlDialect::escapeLike(std::string_view text) const
{
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == likeEscape) out += likeEscape;
        out += c;
    }
    return out;
}

Value SqlDialect::dayValue(int year, int month, int day) const
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return Value::text(buf);
}

std::string SqliteDialect::quoteName(std::string_view name) const
{
    std::string s = "\"";
    for (char c : name) {
        if (c == '"') s += '"';
        s += c;
    }
    s += '"';
    return s;
}

std::string SqliteDialect::caseless(const std::string& column) const { return column + " COLLATE NOCASE"; }

SqlClause SqliteDialect::beginsWith(const std::string& column, const std::string& prefix) const
{
    const std::string operand = caseless(column);
    // NOCASE folds letters to lower case; the character after the prefix's
    // last one bounds the range (widened, never narrowed, by the folding).
    std::string high = prefix;
    if (static_cast<unsigned char>(high.back()) >= 0x7F) return {operand + " >= " + parameter(), {Value::text(prefix)}};
    high.back() = static_cast<char>(high.back() + 1);
    return {operand + " >= " + parameter() + " AND " + operand + " < " + parameter(),
            {Value::text(prefix), Value::text(high)}};
}

std::string SqliteDialect::firstRowOnly(const std::string& select) const { return select + " LIMIT 1"; }

const SqliteDialect& sqliteDialect()
{
    static const SqliteDialect d;
    return d;
}

} // namespace orvane::engine::expr
