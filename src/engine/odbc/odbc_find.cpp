// Find on a data-source row set: the condition's SQL prefilter
// (expr/sql_filter.h) in the server's dialect selects candidates in key
// order, and the evaluator checks each one, so the answers are exactly those
// of the record-by-record find. Text compares without regard to case
// whatever the server's collation: on PostgreSQL both sides are folded to
// lower case in the byte order of collation "C" (the prefilter sends ASCII
// text only), on SQLite through NOCASE. Other servers evaluate every record.
#include <algorithm>

#include "engine/expr/condition.h"
#include "engine/expr/sql_filter.h"
#include "engine/odbc/odbc_rowset.h"

namespace orvane::engine::odbc {
namespace {

class OdbcDialect : public expr::SqlDialect {
public:
    explicit OdbcDialect(const Connection& c) : c_(c) {}
    std::string quoteName(std::string_view name) const override { return c_.quoteName(name); }
    std::string caseless(const std::string& column) const override
    {
        return c_.isPostgres() ? "LOWER(" + column + " COLLATE \"C\")" : column + " COLLATE NOCASE";
    }
    std::string firstRowOnly(const std::string& select) const override { return c_.limited(select, 1); }

private:
    const Connection& c_;
};

bool isCharacterType(SQLSMALLINT t)
{
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
           t == SQL_WLONGVARCHAR;
}

bool isNumberType(int t)
{
    return t == type::Byte || t == type::Integer || t == type::Long || t == type::Currency || t == type::Single ||
           t == type::Double;
}

std::string lowerAscii(std::string s)
{
    for (auto& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

} // namespace

std::optional<Record> OdbcRowSet::findFirstRecord(const expr::Condition& condition)
{
    Connection& c = connection();
    if (key_.empty() || !(c.isPostgres() || c.isSqlite())) return RowSet::findFirstRecord(condition);
    OdbcDialect dialect(c);
    // Only text and number columns are translated: dates, Booleans and the
    // server's other types are left to the evaluator.
    expr::SqlFilter filter = expr::translateToSql(
        condition,
        [&](int field) {
            auto at = std::find(fieldOf_.begin(), fieldOf_.end(), field);
            const Column& col = columns_[static_cast<std::size_t>(at - fieldOf_.begin())];
            expr::ColumnStorage s;
            bool text = (col.def.type == type::Text || col.def.type == type::Memo) && isCharacterType(col.sqlType);
            if (text || isNumberType(col.def.type)) s.sql = dialect.quoteName(col.def.name);
            return s;
        },
        dialect);
    if (filter.where.empty()) return RowSet::findFirstRecord(condition);

    std::vector<Statement::Param> params;
    for (const Value& v : filter.params) {
        switch (v.kind()) {
        case Value::Kind::Integer: params.push_back({v, SQL_BIGINT, 0, 0}); break;
        case Value::Kind::Double: params.push_back({v, SQL_DOUBLE, 0, 0}); break;
        // Every text of the prefilter meets a caseless column; PostgreSQL's folds the column only.
        case Value::Kind::Text:
            params.push_back({c.isPostgres() ? Value::text(lowerAscii(v.asText())) : v, SQL_WVARCHAR, 0, 0});
            break;
        default: params.push_back({Value(), SQL_VARCHAR, 0, 0}); break;
        }
    }
    std::string select = select_ + " WHERE " + filter.where + order_;
    Statement& s = cached(filter.exact ? dialect.firstRowOnly(select) : select);
    s.execute(params, readContext_);
    bool disagreed = false;
    while (s.fetch(readContext_)) {
        Record r = readRow(s);
        if (expr::matches(condition, r.values)) {
            s.closeCursor();
            return r;
        }
        disagreed = filter.exact;
    }
    s.closeCursor();
    if (!disagreed) return std::nullopt;
    // Never trust the clause over the evaluator.
    return RowSet::findFirstRecord(condition);
}

} // namespace orvane::engine::odbc
