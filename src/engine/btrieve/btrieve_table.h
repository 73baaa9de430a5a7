// A table over one Btrieve data file: its columns (from a dictionary, or the
// file's keys and the whole record when there is none), its indexes, and
// records decoded into engine values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/btrieve/btrieve_file.h"
#include "engine/btrieve/btrieve_types.h"
#include "engine/rowset.h"

namespace orvane::engine::btrieve {

class CodePage;

struct TableSchema {
    std::vector<Column> columns;
    std::vector<IndexDef> indexes;
    std::vector<FieldDef> fields() const;
};

// The schema of a data file read without a dictionary: Key1, Key2, ... with
// the type and size of each key's first segment, then Record.
TableSchema keySchema(const FileInfo& info);

// Makes field names acceptable to the engine and unique in the table
// (characters it does not allow become '_'; a repeat gets a number).
void settleNames(std::vector<Column>& columns);

class BtrieveTable {
public:
    BtrieveTable(std::unique_ptr<BtrieveFile> file, TableSchema schema, const CodePage& cp);

    const TableSchema& schema() const { return schema_; }
    BtrieveFile& file() { return *file_; }

    // The record at `pos` into `out` (key "page.slot", values in column order).
    void read(RecordPos pos, Record& out);

private:
    std::unique_ptr<BtrieveFile> file_;
    TableSchema schema_;
    const CodePage& cp_;
    std::vector<std::uint8_t> bytes_;
};

std::string keyText(RecordPos pos);
// The position a key names; nothing for a text this driver could not have made.
std::optional<RecordPos> parseKey(std::string_view key);

} // namespace orvane::engine::btrieve
