// Structure changes of xBase tables: creating a table with its memo file,
// adding a field by rewriting the table into a new file that replaces the old
// one only when complete, and deleting a table with its memo and index files.
#pragma once

#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/schema.h"
#include "engine/xbase/dbf_format.h"
#include "engine/xbase/xbase_table.h"

namespace orvane::engine::xbase {

// Creates `dir`/`stem`.dbf (and its memo file when a field needs one).
// Fields are checked and named as the format requires. Throws TableExists
// when a file of that name is there.
void createTableFiles(const std::string& dir, const std::string& stem, const std::vector<FieldDef>& fields,
                      Dialect dialect, int codePage);

// Appends a field to an open table (held writable by the caller).
void addFieldToTable(XbaseTable& table, const FieldDef& field, Dialect dialect);

// Removes the table file, its memo file and its index files.
void deleteTableFiles(const std::string& dbfPath, const TableOptions& options);

} // namespace orvane::engine::xbase
