// Copying a database into another, table by table, through the contract
// alone: the source's catalogue and its row sets' scan, the target's
// createTable, loader and addIndex. Compact of a database whose driver has
// no compact of its own is this copy into a new native database
// (compact_by_copy.h); any target that a driver creates and that has a
// loader (Database::openLoader) will do.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/database.h"

namespace orvane::engine {

// The values of a source field that holds several a record (an attachment
// or multi-valued field, Database::openValues), copied into a table of
// their own, one record a value.
struct ValuesCopy {
    std::string field;             // the source's field
    std::string table;             // the table the copy makes
    std::vector<FieldDef> fields;  // the link field, then the values' own fields
};

// One table as the target will create it.
struct TableCopy {
    std::string name;
    std::vector<FieldDef> fields;  // in the source's field order, as the target makes them
    std::vector<IndexDef> indexes;
    // Only for a table with values copies: a Long field after the source's
    // fields, numbering the records 1, 2, 3 ... in the order they are copied
    // (uniquely indexed when the table has room for one more index); each
    // values table's first field has its name and holds the number of the
    // record its value belongs to.
    std::string linkField;
    std::vector<ValuesCopy> values;
};

// A source field as the target creates it (see copy_types.h).
using FieldMapping = std::function<FieldDef(FieldDef)>;

// The user tables of `source` with their fields and indexes. Reads the
// whole structure first, so that a source that cannot be read fails before
// anything is written. An index of the source that cannot be read is left
// out of the plan rather than stopping the copy, with a line in `warnings`
// naming it, as are the values of a field that cannot be read (the copy
// keeps the field itself, the summary of its values).
std::vector<TableCopy> planCopy(Database& source, const FieldMapping& mapField,
                                std::vector<std::string>* warnings = nullptr);

// Creates each planned table in `target`, loads every record of the
// source's table into it (counters keep their numbers), then its values
// tables with their records (each indexed on its link field), then its
// indexes, which are quicker to make afterwards. A failure throws the
// error's number with the text "<what> stopped at the table 'T': ..." (or
// "at the index 'I' of the table 'T'"); what was written stays in the
// target for the caller to remove.
void copyTables(Database& source, const std::vector<TableCopy>& plan, Database& target, const std::string& what);

} // namespace orvane::engine
