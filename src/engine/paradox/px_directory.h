// The files of a Paradox directory on top of the shared directory layer
// (engine/files/directory.h): its tables (.DB in any letter case) and the
// files that belong to one table (.PX, .MB, .Xnn, .Ynn, .VAL, ...).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvane::engine::paradox {

// Every regular file whose name ends in .db without regard to case, as
// (table name, path), in case-insensitive name order. `directory` ends in '/'.
std::vector<std::pair<std::string, std::string>> scanTables(const std::string& directory);

// The file beside `tablePath` with the same base name and `extension`
// (".PX", ".MB"), found without regard to case; empty when there is none.
std::string siblingFile(const std::string& tablePath, const std::string& extension);

// Every file beside `tablePath` with the same base name whose extension
// satisfies `accept` (given the extension in upper case, with its dot).
std::vector<std::string> siblingFiles(const std::string& tablePath, bool (*accept)(const std::string& upperExtension));

// The secondary index files of a table: .X00 to .XFF and .XG0 to .XG9.
std::vector<std::string> secondaryIndexFiles(const std::string& tablePath);

// The directory part of a path, with its trailing '/'.
std::string directoryOf(const std::string& path);

} // namespace orvane::engine::paradox
