// Creating, restructuring (add field) and deleting Paradox tables. New and
// rewritten tables are 3.5 files, written whole under a temporary name and
// given the table's name only when complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/paradox/px_code_page.h"
#include "engine/files/file_io.h"
#include "engine/paradox/px_header.h"
#include "engine/paradox/px_primary_index.h"
#include "engine/schema.h"

namespace orvane::engine::paradox {

struct TableOptions;

// The stored fields for engine fields, in order (docs/paradox.md has the
// mapping). Throws InvalidFieldType (3031) for a type 3.x files cannot
// store, CounterNotAllowed (3047), InvalidSize (3032), InvalidName (3007)
// and FieldDefinedTwice (3008), naming the field.
std::vector<PxField> layoutOf(const std::vector<FieldDef>& fields, const PxCodePage& page);

// A 3.5 header for these fields and counts.
struct HeaderCounts {
    std::uint32_t records = 0;
    int blocks = 0;  // blocks 1..blocks, chained in order
};
std::vector<std::uint8_t> buildHeader(const std::vector<PxField>& fields, std::uint8_t fileType, int keyFields,
                                      int blockSize, const std::string& fileName, const HeaderCounts& counts);

// The block size that holds records of `recordSize` bytes (2 KiB, or 4 KiB
// for records over 2,042 bytes).
int blockSizeFor(int recordSize);

// Creates `<directory><table>.DB`; TableExists when a file of that name exists.
void createTableFile(const std::string& directory, const std::string& table, const std::vector<FieldDef>& fields,
                     const PxCodePage& page);

// Deletes the table's .DB and the files that belong to it (.PX, .Xnn, .Ynn,
// .XGn, .YGn, .MB, .VAL).
void deleteTableFiles(const std::string& tablePath);

// Deletes one secondary index of the table: its .Xnn (`indexPath`), then its
// .Ynn, under the table's write lock. Paradox finds an index by its .Xnn, so
// a crash in between leaves a .Ynn that is no index, never half an index.
void deleteSecondaryIndexFiles(const std::string& tablePath, const std::string& indexPath);

// A file held open under its exclusive lock (the lock goes first).
struct HeldFile {
    files::FileHandle fd;
    std::optional<files::FileLock> lock;
};

// Writes a whole Paradox file laid out as `shape` (its fields, file type,
// key fields, record and block size, sort order and indexed field) holding
// `records` (stored bytes, in order), under a temporary name that replaces
// `path` when complete; it takes the owner and permissions of `modeFd`'s
// file. With `newFile`, the new file is locked there before it takes the
// place of the old one. Returns the leaf entries of its blocks, for a
// primary index.
std::vector<IndexEntry> writeWholeFile(const std::string& path, const PxHeader& shape,
                                       const std::vector<std::string>& records, int modeFd, bool sync,
                                       HeldFile* newFile = nullptr);

// The rewrites below read the table's records and put the new file in place
// under the table's exclusive lock, the lock every writer of the table takes;
// one that waited for another rewrite works on the file that one left.
// FileInUse (3020) when other programs kept replacing the table meanwhile.

// Rewrites the table with `field` after its fields, blank in every record;
// a keyed table keeps its key order and gets its .PX written again.
void addFieldToTable(const std::string& path, const std::string& name, const TableOptions& options,
                     const FieldDef& field);

// Makes an unkeyed table keyed on its leading fields: the records sorted by
// key and written again, the .PX written for them. InvalidArgument for a key
// on other fields, DuplicateValue when two records share a key (nothing is
// written then), PrimaryKeyExists for a keyed table.
void makeKeyed(const std::string& path, const std::string& name, const TableOptions& options, const IndexDef& index);
// Adds a secondary index on one field of a keyed table (`index` names the
// field): its .Xnn and .Ynn written for the records. InvalidArgument for an
// unkeyed table, a key field, a descending or unique index; NotSupported
// for more than one field; IndexExists when the field has one.
void addSecondaryIndex(const std::string& path, const std::string& name, const TableOptions& options,
                       const IndexDef& index);
// Makes a keyed table unkeyed and deletes its .PX; InvalidArgument while it
// has secondary indexes.
void makeUnkeyed(const std::string& path, const std::string& name, const TableOptions& options);

} // namespace orvane::engine::paradox
