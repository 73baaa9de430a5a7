// Making and rebuilding the index files of an xBase table from its records:
// adding an index (a new .ndx listed in the .inf for dBase III, a tag of the
// production .mdx for dBase IV, of the structural .cdx for FoxPro), deleting
// one, and rebuilding every index of a table (reindex, repair).
#pragma once

#include <string>
#include <vector>

#include "engine/schema.h"
#include "engine/xbase/dbf_format.h"
#include "engine/xbase/index/index_file.h"
#include "engine/xbase/xbase_table.h"

namespace orvane::engine::xbase {

// The key expression of an index on `fields` ("+A;+B") in `format`:
// a field alone as it is, several fields as text joined with + (numbers
// through STR(field,width,decimals), dates through DTOS, logical fields
// through IIF). All fields descending make a descending tag where the
// format has them; `descending` says so. Throws NotSupported for a mix of
// orders or descending order in a format without it, FieldNotFound and
// FieldNotIndexable for fields it cannot use.
std::string keyExpressionFor(const IndexDef& index, const std::vector<FieldDescriptor>& fields,
                             index::IndexFormat format, bool& descending);

void addIndexToTable(const std::string& dbfPath, const std::string& table, const TableOptions& options,
                     const IndexDef& index);
void deleteIndexFromTable(const std::string& dbfPath, const std::string& table, const TableOptions& options,
                          const IndexDef& index);
// Writes every index file of the table afresh from its records, and
// removes the marker of a change that was cut off. Returns the files written.
std::vector<std::string> rebuildTableIndexes(const std::string& dbfPath, const std::string& table,
                                             const TableOptions& options);

} // namespace orvane::engine::xbase
