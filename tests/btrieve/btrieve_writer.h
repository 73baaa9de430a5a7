// Writes Btrieve files from the format's description, for tests and
// benchmarks: 5.x files with fixed, variable-length, blank-truncated or
// compressed records, 6.x files with two file control records, page
// allocation tables and stale shadow copies of pages, and dictionaries.
// Key pages are not written; Orvane never reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::test::btrieve {

using Bytes = std::vector<std::uint8_t>;

struct KeySpec {
    std::uint16_t offset = 0;  // 0-based in the record
    std::uint16_t length = 0;
    std::uint16_t flags = 0x0100;  // extended type
    std::uint8_t type = 0;
    bool segmentOfNext = false;    // another segment of the same key follows
};

enum class Layout { Fixed, Variable, Truncated, Compressed };

struct FileShape {
    int version = 5;             // 5 or 6
    std::uint16_t pageSize = 512;
    std::uint16_t recordLength = 0;  // the fixed part (0 for compressed files)
    Layout layout = Layout::Fixed;
    std::vector<KeySpec> keys;       // segments in key order
    std::uint32_t recordCount = ~0u; // what the FCR says; ~0: the real count
    std::uint8_t versionByte = 4;    // byte 7 of a 5.x FCR
    bool deleteEveryThird = false;   // 5.x fixed: free every third slot, chained from the FCR
};

// The whole file, the records in order. For Fixed, each record is the fixed
// part; for Variable/Truncated the fixed part and then the variable part
// (Truncated drops trailing blanks of the variable part and stores their
// count); for Compressed the whole record.
Bytes buildFile(const FileShape& shape, const std::vector<Bytes>& records);
void writeFile(const std::string& path, const Bytes& bytes);
// A 5.x file of `count` fixed records made by `fill`, written page by page.
void writeFixedFile(const std::string& path, const FileShape& shape, std::uint64_t count,
                    const std::function<void(std::uint64_t, std::uint8_t*)>& fill);

// A dictionary in `dir`: FILE.DDF, FIELD.DDF and INDEX.DDF.
struct DictField {
    std::string name;
    std::uint8_t type;
    std::uint16_t offset, size;
    std::uint8_t decimals = 0;
};
struct DictIndex {
    std::uint16_t number, part, flags;
    std::string field;
};
struct DictTable {
    std::string name, location;
    std::uint8_t flags = 0;  // 0x10: one of the dictionary's own files
    std::vector<DictField> fields;
    std::vector<DictIndex> indexes;
};
// Writes the dictionary; names and locations are stored as given (bytes of
// the code page the caller chose).
void writeDictionary(const std::string& dir, const std::vector<DictTable>& tables);

// Little-endian helpers for filling records.
void put16(std::uint8_t* p, std::uint16_t v);
void put32(std::uint8_t* p, std::uint32_t v);
Bytes text(const std::string& s, std::size_t size, char pad = ' ');

} // namespace orvane::test::btrieve
