// Loading many records into a server table for a copy or an import: batches
// of records sent as arrays (of each column's values on PostgreSQL, of
// parameter sets elsewhere) inside one transaction, committed at the end; a
// counter's sequence is moved past the numbers loaded.
#pragma once

#include <memory>
#include <vector>

#include "engine/database.h"
#include "engine/odbc/odbc_catalog.h"

namespace orvane::engine::odbc {

std::unique_ptr<TableLoader> makeLoader(std::shared_ptr<Connection> connection, TableRef table,
                                        std::vector<Column> columns);

} // namespace orvane::engine::odbc
