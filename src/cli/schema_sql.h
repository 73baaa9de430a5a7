// A table's structure as SQL: CREATE TABLE with its fields (and its primary
// index as the PRIMARY KEY), then CREATE INDEX for every other index, in the
// dialect of SQLite or of PostgreSQL. For `orvane-cli schema --sql`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/schema.h"

namespace orvane::cli {

enum class SqlDialect { Sqlite, PostgreSql };

// The dialect named (sqlite, postgresql or postgres, in any case); a usage
// error for another name.
SqlDialect sqlDialectNamed(std::string_view name);

// The statements, each ending in ";" and a line break. Names are quoted
// (double quotes, doubled inside) so that any name is only a name.
std::string tableSql(const std::string& table, const std::vector<engine::FieldDef>& fields,
                     const std::vector<engine::IndexDef>& indexes, SqlDialect dialect);

} // namespace orvane::cli
