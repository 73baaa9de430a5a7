// Salvage of a damaged SQLite file image into a new database: the schema
// from page 1, every table's rows from its own tree, then the table leaf
// pages that no tree reached, placed only where they fit one table alone.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/native/page_rebuild.h"
#include "engine/native/page_reader.h"

namespace orvane::engine::native::page {

struct SalvageResult {
    std::uint64_t rowsSaved = 0;          // rows written into their tables
    std::uint64_t rowsFromLostPages = 0;  // of which found by the scan of unreached pages
    std::uint64_t rowsInConflictTables = 0;
    std::uint64_t cellsLost = 0;          // rows on readable pages that could not be decoded or placed
    std::uint64_t subtreesLost = 0;       // pages that could not be followed
    std::uint64_t rowsUnplaced = 0;       // rows of unreached pages that fit no single table
    std::vector<std::string> notices;     // for the user: what could not be kept as it was
};

// Reads `reader`'s file into `target`. `original` is an SQLite connection to
// the same file used only to read the schema when page 1 cannot be walked
// (may be null). Throws Error(DatabaseDamaged) when no schema can be read.
SalvageResult salvage(const PageReader& reader, sqlite3* original, RebuiltDatabase& target,
                      const std::function<void(double)>& progress);

} // namespace orvane::engine::native::page
