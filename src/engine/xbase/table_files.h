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

// Appends a field to the table at `path` by rewriting it. The rewrite holds
// the table's lock, and a table that another writer replaced while this one
// waited for the lock is opened again, so the field is added to the table as
// it is then (two writers adding fields at once both keep theirs).
void addFieldToTable(const std::string& path, const std::string& name, const TableOptions& options,
                     const FieldDef& field);

// Removes the table file, its memo file and its index files, under the
// table's lock: a writer in the middle of a write finishes it first, and its
// next write fails because the table is gone.
void deleteTableFiles(const std::string& dbfPath, const TableOptions& options);

} // namespace orvane::engine::xbase
