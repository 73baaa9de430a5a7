// The primary index (.PX) of a keyed Paradox table: one entry per data
// block (the block's first key, its number and its record count), in blocks
// of its own, with levels above them when one block does not hold them all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/paradox/px_header.h"

namespace orvane::engine::paradox {

struct IndexEntry {
    std::string key;  // the stored bytes of the key fields
    std::uint32_t block = 0;
    std::uint32_t count = 0;
};

// The bytes of the key (the table's leading `keyFields` fields) of a record.
std::string recordKey(const PxHeader& table, const std::uint8_t* rec);

// Writes the .PX for these leaf entries (in key order) under a temporary
// name and puts it in place of `pxPath` when complete.
// `sync`: flushed to disk before it takes the old one's place.
void writePrimaryIndex(const std::string& pxPath, const PxHeader& table, const std::vector<IndexEntry>& leaves,
                       bool sync = true);

// The leaf entries of a .PX, following its levels from the root; throws
// Error(DatabaseDamaged) naming the file when they lead nowhere.
std::vector<IndexEntry> readPrimaryIndex(const std::string& pxPath);

} // namespace orvane::engine::paradox
