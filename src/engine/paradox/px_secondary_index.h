// Secondary indexes of keyed Paradox tables (.Xnn with its .Ynn). The .Xnn
// is a keyed Paradox table of its own: each record holds the indexed field,
// the table's key fields and the number of the data block that holds the
// record ("Blk Num"), keyed on the field and the table's key; the .Ynn is
// its primary index, laid out as a .PX. Writes change them in place
// (px_table_indexes.cpp); this writes them whole, when an index is made, the
// table is rewritten or a change could not be made in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/paradox/px_header.h"

namespace orvane::engine::paradox {

// One secondary index that Orvane keeps current.
struct KeptIndex {
    std::string path;      // the .Xnn
    int field = 0;         // the table field it indexes, 0-based
    std::uint8_t fileType = filetype::IncSecondaryIndex;
};

// The secondary indexes of the table at `tablePath`: those Orvane keeps
// current, and why it cannot keep the others ("" when it keeps them all).
struct SecondaryIndexes {
    std::vector<KeptIndex> kept;
    std::string reason;  // completes "The table ... is open read-only: "
};
SecondaryIndexes inspectSecondaryIndexes(const std::string& tablePath, const PxHeader& table);

// The path of the .Xnn of field `field` (0-based) of the table: nn is the
// field's number in hexadecimal.
std::string secondaryIndexPath(const std::string& tablePath, int field);
// The .Ynn that goes with an .Xnn.
std::string companionOf(const std::string& xnnPath);

// Visits every record of a table (its stored bytes and its data block) in
// the table's order.
using RecordScan = std::function<void(const std::function<void(const std::uint8_t*, std::uint32_t)>&)>;

// Writes the .Xnn and then its .Ynn for the table's records, each whole
// under a temporary name that replaces the old file when complete.
// `modeFd`: the table's file, whose owner and permissions they take.
void writeSecondaryIndex(const KeptIndex& index, const PxHeader& table, const RecordScan& records, int modeFd,
                         bool sync);

} // namespace orvane::engine::paradox
