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

// One table as the target will create it.
struct TableCopy {
    std::string name;
    std::vector<FieldDef> fields;  // in the source's field order, as the target makes them
    std::vector<IndexDef> indexes;
};

// A source field as the target creates it (see copy_types.h).
using FieldMapping = std::function<FieldDef(FieldDef)>;

// The user tables of `source` with their fields and indexes. Reads the
// whole structure first, so that a source that cannot be read fails before
// anything is written. An index of the source that cannot be read is left
// out of the plan rather than stopping the copy, with a line in `warnings`
// naming it.
std::vector<TableCopy> planCopy(Database& source, const FieldMapping& mapField,
                                std::vector<std::string>* warnings = nullptr);

// Creates each planned table in `target`, loads every record of the
// source's table into it (counters keep their numbers), then makes its
// indexes, which are quicker to make afterwards. A failure throws the
// error's number with the text "<what> stopped at the table 'T': ..." (or
// "at the index 'I' of the table 'T'"); what was written stays in the
// target for the caller to remove.
void copyTables(Database& source, const std::vector<TableCopy>& plan, Database& target, const std::string& what);

} // namespace orvane::engine
