// Translation of a condition into an SQL WHERE clause, for drivers that keep
// their tables in an SQL database. Every value is a bound parameter and
// every column comes quoted from the driver, so the text of the condition
// never reaches the SQL.
//
// The clause is a prefilter: every record the condition matches satisfies
// it. Parts that SQL cannot say exactly (functions, arithmetic, Like beyond
// a prefix, text outside ASCII, ...) are left out or widened, so the driver
// must check each candidate with matches() and then gets exactly the
// answers of the plain evaluator.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/expr/condition.h"
#include "engine/expr/sql_dialect.h"
#include "engine/value.h"

namespace orvane::engine::expr {

// How a driver stores one field.
struct ColumnStorage {
    std::string sql;  // the column, quoted by the dialect (quoteName); empty: never translate this field
    // Date/Time values: as 'YYYY-MM-DD HH:MM:SS' text (other programs' texts
    // may differ past the day, so only whole days are used), or as a number
    // of days since 1899-12-30.
    enum class Dates { IsoText, Serial } dates = Dates::IsoText;
    // Text columns compare through the dialect's caseless(), which for
    // SQLite names the collation NOCASE itself, so an index of it fits.
};

struct SqlFilter {
    std::string where;          // empty when nothing could be translated
    std::vector<Value> params;  // one per ?, in order: Null, Integer, Double or Text
    bool exact = false;         // the clause alone gives the same answers as the condition
};

using StorageOf = std::function<ColumnStorage(int field)>;

SqlFilter translateToSql(const Condition& condition, const StorageOf& storageOf, const SqlDialect& dialect);
// In SQLite's dialect.
SqlFilter translateToSql(const Condition& condition, const StorageOf& storageOf);

} // namespace orvane::engine::expr
