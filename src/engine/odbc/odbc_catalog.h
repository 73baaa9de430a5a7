// The catalogue of a data source as the driver sees it: tables and views
// (SQLTables), their columns (SQLColumns) with the engine type each maps to
// (docs/odbc.md), and their indexes (SQLStatistics, SQLPrimaryKeys).
#pragma once

#include <string>
#include <vector>

#include "engine/odbc/odbc_connection.h"
#include "engine/schema.h"

namespace orvane::engine::odbc {

struct TableRef {
    std::string schema;  // "" where the data source has none
    std::string name;
    bool system = false;
    bool view = false;
};

// "schema"."table", quoted by the data source's rules.
std::string qualifiedName(const Connection& c, const TableRef& t);

// The column that tables Orvane creates on PostgreSQL get as their key, so
// that they can be changed even without a primary key. Hidden from fields
// and indexes; it numbers the records in the order they were added.
inline constexpr std::string_view rowColumn = "orvane_row";

struct Column {
    FieldDef def;              // name, engine type, size, counter
    bool hidden = false;       // rowColumn
    SQLSMALLINT sqlType = 0;   // as SQLColumns reports it
    std::string typeName;      // the server's own name ("int4", "varchar")
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    bool nullable = true;
};

// The engine type of a column (see docs/odbc.md for the table).
FieldDef mapColumn(std::string name, SQLSMALLINT sqlType, std::string_view typeName, long long size, int digits);

std::vector<TableRef> listTables(const Connection& c);
std::vector<Column> listColumns(const Connection& c, const TableRef& t);
// Indexes in name order, the primary key marked (and listed first).
std::vector<IndexDef> listIndexes(const Connection& c, const TableRef& t);

} // namespace orvane::engine::odbc
