// A Btrieve dictionary: FILE.DDF (X$File), FIELD.DDF (X$Field) and
// INDEX.DDF (X$Index) beside it, read into tables with their fields,
// indexes and data files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/btrieve/btrieve_table.h"
#include "engine/btrieve/byte_source.h"

namespace orvane::engine::btrieve {

class CodePage;

struct DictionaryTable {
    std::string name;
    std::string location;   // as X$File has it
    std::string dataPath;   // found beside the dictionary; empty when missing
    bool system = false;    // the dictionary's own files
    TableSchema schema;
    std::vector<std::string> notices;  // of its data file, once read
};

// Reads the dictionary whose FILE.DDF is `filePath`. Throws FileNotFound
// naming FIELD.DDF or INDEX.DDF when one is missing, and the data file
// errors of either.
std::vector<DictionaryTable> readDictionary(const std::string& filePath, const CodePage& cp);
// The same from the three files' bytes; data files are looked for in `dir`.
std::vector<DictionaryTable> readDictionary(std::unique_ptr<ByteSource> fileDdf, std::unique_ptr<ByteSource> fieldDdf,
                                            std::unique_ptr<ByteSource> indexDdf, const std::string& dir,
                                            const CodePage& cp);

// Finds a location as a DOS program wrote it ("C:\APP\DATA\F10.DAT")
// beside the dictionary in `dir`, without regard to letter case; a drive
// and folders that do not exist here are dropped. Empty when not found.
std::string findBeside(const std::string& dir, const std::string& location);

// Whether `path` names a dictionary (its file is FILE.DDF, in any case).
bool isDictionaryPath(const std::string& path);

} // namespace orvane::engine::btrieve
