// The indexes of a Paradox table as the catalogue shows them: the primary
// key (the .PX over the leading fields) and the secondary indexes (.Xnn with
// .Ynn, .XGn with .YGn).
#pragma once

#include <string>
#include <vector>

#include "engine/paradox/px_code_page.h"
#include "engine/paradox/px_header.h"
#include "engine/schema.h"

namespace orvane::engine::paradox {

// The catalogue name of the primary index.
inline constexpr const char* primaryIndexName = "PrimaryKey";

std::vector<IndexDef> readIndexCatalogue(const std::string& tablePath, const PxHeader& table, const PxCodePage& page);

// One secondary index as the catalogue names it, with its .Xnn (or .XGn) file.
struct SecondaryIndex {
    IndexDef def;
    std::string path;
};
std::vector<SecondaryIndex> readSecondaryIndexes(const std::string& tablePath, const PxHeader& table,
                                                 const PxCodePage& page);

} // namespace orvane::engine::paradox
