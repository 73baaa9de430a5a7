// What a native database says about its tables: the catalogue, each table's
// fields and indexes, and the key that orders its row sets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/schema.h"

namespace orvane::engine::native {

class Connection;

// An index as SQLite keeps it, with the name Orvane shows.
struct IndexInfo {
    IndexDef def;                 // the name shown, fields, flags
    std::string sqlName;          // the name in SQLite's schema ("" for the rowid key)
    std::string origin;           // "c" made by CREATE INDEX, "u" UNIQUE, "pk" PRIMARY KEY, "rowid"
    std::vector<std::string> collations;  // per field
    bool droppable() const { return origin == "c"; }
};

// One column of the order of a row set.
struct KeyColumn {
    std::string sql;       // the quoted column, or the rowid's name
    bool descending = false;
    std::string collation; // "" for the column's own
};

struct TableLayout {
    std::string name;  // as stored
    std::vector<FieldDef> fields;
    std::vector<IndexInfo> indexes;
    bool withoutRowid = false;
    std::string rowid;             // a name that reaches the rowid; "" when there is none
    std::vector<KeyColumn> key;    // row-set order; ends with the rowid when the table has one
    int primary = -1;              // index of the primary index in `indexes`, or -1
    bool keyIsPrimary = true;      // `key` is the primary index's (then the rowid), not a sort's
};

// System and user tables in case-insensitive name order; SQLite's own tables are left out.
std::vector<TableInfo> listTables(Connection& c);
// The stored spelling of a table name, compared without regard to case.
std::optional<std::string> findTable(Connection& c, const std::string& name);
// The stored table name, or TableNotFound.
std::string requireTable(Connection& c, const std::string& name);

std::vector<FieldDef> readFields(Connection& c, const std::string& table);
std::vector<IndexInfo> readIndexes(Connection& c, const std::string& table, const std::vector<FieldDef>& fields);
TableLayout readLayout(Connection& c, const std::string& table);
// The layout ordered by one field, then the rowid: SQLite walks an index
// whose first field it is (its collation is taken), else sorts. FieldNotFound
// for a field not in the table; NotSupported for a table without a rowid.
TableLayout sortedLayout(TableLayout layout, const std::string& field, bool descending);

// The SQLite name of an index that Orvane makes: "<table>.<index>" (names
// cannot hold '.', so it never meets another table's index).
std::string sqlIndexName(const std::string& table, const std::string& index);

} // namespace orvane::engine::native
