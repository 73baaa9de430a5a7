// The index files that belong to an xBase table: .ndx files listed in its
// .inf file, the production .mdx of dBase IV and the structural .cdx of
// FoxPro (both flagged in the table header), and .idx files. Their tags are
// read for the index catalogue; Orvane does not maintain them yet.
#pragma once

#include <string>
#include <vector>

#include "engine/schema.h"
#include "engine/xbase/dbf_format.h"

namespace orvane::engine::xbase {

struct IndexCatalogue {
    std::vector<std::string> files;  // paths of the index files found
    std::vector<IndexDef> tags;
    std::vector<std::string> missing;  // files the table names that are not there
};

// `dbfPath` is the table file; `stem` its name without extension.
IndexCatalogue readIndexCatalogue(const std::string& dbfPath, const DbfHeader& header);

// The tags of one index file, by its extension (.ndx, .ntx, .mdx, .cdx,
// .idx), added to `out.tags`; nothing for a file that cannot be read.
void readIndexFileTags(const std::string& path, IndexCatalogue& out);

// The index lines of an .inf file ("NDX1=PEOPLE.NDX"): the line's key in
// upper case ("NDX1") and the file named, in file order.
std::vector<std::pair<std::string, std::string>> readInfLines(const std::string& infPath);

} // namespace orvane::engine::xbase
