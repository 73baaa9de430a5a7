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
// `sync`: flushed to disk before it takes the old one's place. `fileType`:
// a .PX, or the .Ynn of a secondary index (laid out the same way).
void writePrimaryIndex(const std::string& pxPath, const PxHeader& table, const std::vector<IndexEntry>& leaves,
                       bool sync = true, std::uint8_t fileType = filetype::PrimaryIndex);

// The leaf entries of a .PX, following its levels from the root; throws
// Error(DatabaseDamaged) naming the file when they lead nowhere.
std::vector<IndexEntry> readPrimaryIndex(const std::string& pxPath);

} // namespace orvane::engine::paradox

namespace orvane::engine::paradox {

// One change to a .PX made in place, for the writes that change one data
// block: its count and first key, a block added after it (a split) or the
// block taken out (emptied). Returns false, having written nothing, when
// the index is not laid out as Orvane writes it or the change needs more
// room than its block has: then the caller writes the index whole.
struct IndexChange {
    std::string findKey;        // a key of the data block that the index had before the change
    std::uint32_t block = 0;    // the data block
    std::string firstKey;       // its first key now
    int count = 0;              // its records now; 0: the block left the chain
    std::uint32_t added = 0;    // a block that now follows it, 0 if none
    std::string addedKey;
    int addedCount = 0;
};
bool changePrimaryIndex(const std::string& pxPath, const IndexChange& change);

// The data block the .PX leads to for `key` (the last whose first key is
// not above it); 0 when the index cannot say.
std::uint32_t findInPrimaryIndex(const std::string& pxPath, const std::string& key);

} // namespace orvane::engine::paradox
