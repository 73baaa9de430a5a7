// Find on a native row set: the condition's SQL prefilter (expr/sql_filter.h)
// selects candidates in row-set order, using an index where one fits, and
// the evaluator checks each candidate, so the answers are exactly those of
// the record-by-record find. Values are bound; names come quoted from the
// table's layout; the statement is reset before returning.
#include "engine/expr/condition.h"
#include "engine/expr/sql_filter.h"
#include "engine/native/native_rowset.h"
#include "engine/native/sqlite_connection.h"

namespace orvane::engine::native {

std::optional<Record> NativeRowSet::findFirstRecord(const expr::Condition& condition)
{
    const expr::SqlDialect& dialect = expr::sqliteDialect();
    expr::SqlFilter filter = expr::translateToSql(
        condition,
        [&](int field) {
            expr::ColumnStorage s;
            s.sql = dialect.quoteName(layout().fields[static_cast<std::size_t>(field)].name);
            s.dates = expr::ColumnStorage::Dates::IsoText;
            return s;
        },
        dialect);
    if (filter.where.empty()) return RowSet::findFirstRecord(condition);

    // The SQL holds only placeholders and column names, so finds of the same
    // shape (the same condition with other values) share one statement.
    // An exact clause's first row is the answer: LIMIT 1 lets SQLite choose a
    // plain scan over walking the order's index when that is cheaper.
    std::string select = selectText() + " WHERE " + filter.where + orderBy(false);
    Statement& s = connection().cached(filter.exact ? dialect.firstRowOnly(select) : select);
    ResetGuard guard(s);
    for (std::size_t i = 0; i < filter.params.size(); ++i) {
        const Value& v = filter.params[i];
        int pos = static_cast<int>(i) + 1;
        switch (v.kind()) {
        case Value::Kind::Integer: s.bindInt(pos, v.asInteger()); break;
        case Value::Kind::Double: s.bindDouble(pos, v.asDouble()); break;
        case Value::Kind::Text: s.bindText(pos, v.asText()); break;
        default: s.bindNull(pos); break;
        }
    }
    bool disagreed = false;
    while (auto r = readOne(s)) {
        if (expr::matches(condition, r->values)) return r;
        disagreed = filter.exact;
    }
    if (!disagreed) return std::nullopt;
    // Never trust the clause over the evaluator: should an exact clause's row
    // not satisfy the condition, the record-by-record path decides.
    s.reset();
    return RowSet::findFirstRecord(condition);
}

} // namespace orvane::engine::native
