// One open Paradox table: its header, the chain of data blocks in their
// linked order, and records read one block at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <time.h>
#include <vector>

#include "engine/files/file_io.h"
#include "engine/paradox/px_blob_file.h"
#include "engine/paradox/px_code_page.h"
#include "engine/paradox/px_header.h"
#include "engine/paradox/px_primary_index.h"
#include "engine/paradox/px_secondary_index.h"
#include "engine/rowset.h"
#include "engine/schema.h"

namespace orvane::engine::paradox {

struct TableOptions {
    int defaultCodePage = 437;  // for files whose header names none
    bool readOnly = false;
    std::string readOnlyReason;  // of the database, when it is read-only
    bool syncWrites = true;      // flush a record before the counts that make it part of the table
    std::string password;        // for protected tables; never shown
    bool secondaryIndexFile = false;  // the file is the .Xnn of a secondary index, kept by its table
};

// Where a record is: the block's number in the file (1-based) and its slot.
struct RecordPlace {
    std::uint32_t block = 0;
    std::uint32_t slot = 0;
};

class PxTable {
public:
    // Opens `path` (the .DB file) of the table `name`. Throws for a file that
    // is no Paradox table, for an encrypted table, and for a header too
    // damaged to read; a damaged block chain opens read-only.
    PxTable(std::string path, std::string name, const TableOptions& options);
    // Writes the secondary indexes a group of appends left behind.
    ~PxTable();
    PxTable(const PxTable&) = delete;
    PxTable& operator=(const PxTable&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    const PxHeader& header() const { return header_; }
    const std::vector<FieldDef>& fields() const { return fields_; }
    const PxCodePage& codePage() const { return *page_; }
    bool readOnly() const { return !readOnlyReason_.empty(); }
    const std::string& readOnlyReason() const { return readOnlyReason_; }
    std::string damage() const;  // what the last read of its blocks found damaged, or ""

    // Re-reads the header and the block chain (first and last record, requery).
    void refresh();

    std::optional<Record> first();
    std::optional<Record> last();
    // The record after `from`; when `from` is gone from its place (deleted
    // since), the record that took its place.
    std::optional<Record> after(const Record& from);
    std::optional<Record> before(const Record& from);
    std::optional<Record> before(const RecordPlace& p);
    std::optional<Record> at(const RecordPlace& p);
    // The record of a record key (a bookmark): for keyed tables the key
    // fields' values, so that it survives other records' moves; for unkeyed
    // tables the place. Throws InvalidBookmark for a text never made here.
    std::optional<Record> atKey(std::string_view key);
    // Every record in row-set order, decoded into one Record.
    void scan(const std::function<bool(const Record&)>& visit);
    // Every record's stored bytes and its data block, in row-set order.
    void scanRaw(const std::function<void(const std::uint8_t*, std::uint32_t)>& visit);
    // The secondary indexes Orvane keeps current (all of the table's, unless
    // it is read-only for one of them).
    const std::vector<KeptIndex>& keptIndexes() const { return secondaries_.kept; }
    // Writes every kept secondary index whole for the records as they are;
    // `modeFd` gives them the table file's owner and permissions.
    void writeSecondaryIndexes(int modeFd);
    // Appends between these two (an import) write the secondary indexes once,
    // at the end, instead of after each record; each record is still written
    // and made durable on its own. A kill inside the group leaves the indexes
    // behind the records until the table's next write.
    void beginAppendGroup() { groupAppends_ = true; }
    void endAppendGroup();

    // Entries of a secondary index file (opened with secondaryIndexFile),
    // changed in place by the table's writer under the table's lock.
    void insertEntry(const std::vector<std::uint8_t>& entry);
    // False when no entry has the key.
    bool removeEntry(const std::string& key);
    // Writes the last bytes of the entry with the key (its block number); false when there is none.
    bool setEntryTail(const std::string& key, const std::uint8_t* tail, std::size_t n);
    // The header's "rebuild required" mark (offset 0x14), set while a change is made.
    bool rebuildMarked();
    void setRebuildMark(bool on);

    // Writes of 3.0 and 3.5 unkeyed tables, each under an exclusive lock on
    // the .DB; values are already converted to the fields' types. Throws
    // Error(ReadOnly) with the reason for a table that is read-only.
    Record append(const std::vector<Value>& values);
    Record update(const Record& original, const std::vector<Value>& values);
    void remove(const Record& original);

    static std::string keyOf(const RecordPlace& p);
    // Throws Error(InvalidBookmark) for a text keyOf never makes.
    static RecordPlace placeOf(std::string_view key);

private:
    struct Block {
        std::uint32_t number = 0;
        int records = 0;
        std::vector<std::uint8_t> bytes;
    };
    void readChain();
    void decideWritable();
    void lookAround();
    void rememberState();
    // After this table's own write: the chain in memory is already right.
    void finishWrite();
    void chainInsert(std::size_t at, std::uint32_t block, int count);
    void chainErase(std::size_t at);
    std::optional<Record> stepForward(const RecordPlace& p);
    static std::string bookmarkOfKey(const std::string& key);
    std::string keyOfBookmark(std::string_view bookmark) const;
    int writeFd();
    void requireWritable() const;
    // The stored record at `p` after re-reading the table under the lock;
    // RecordDeleted or RecordChanged when it is not `original` any more.
    std::vector<std::uint8_t> storedRecord(const Record& original, RecordPlace& p);
    void unlinkBlock(std::uint32_t number);
    void removeAt(const RecordPlace& p);
    bool keyed() const { return header_.fileType == filetype::KeyedDb || options_.secondaryIndexFile; }
    // Keyed tables are found by key, unless damage leaves their order in doubt.
    bool keyBookmarks() const { return keyed() && damage_.empty(); }
    std::string firstKeyOf(std::uint32_t block);
    struct KeyPlace {
        std::size_t chainIndex = 0;
        int slot = 0;
        bool found = false;
    };
    KeyPlace locate(const std::string& key);
    // Puts the record in its place in key order; DuplicateValue when its key is there.
    RecordPlace insertKeyed(const std::vector<std::uint8_t>& rec);
    void rebuildPrimaryIndex();
    // Brings the .PX up to date after one write: in place when the write
    // left a description of its change, else whole.
    void updatePrimaryIndex();
    void writeBlockPrefix(const Block& b);
    void writeHeaderCounts(std::uint32_t records, int fileBlocks, int firstBlock, int lastBlock);
    const Block& loadBlock(std::uint32_t number);
    int recordsIn(std::uint32_t number);
    Record decode(const Block& b, int slot);
    void decodeInto(const Block& b, int slot, Record& r);
    std::uint64_t blockOffset(std::uint32_t number) const;
    // Reads `len` bytes at `at` within data block `number`, deciphered for a
    // protected table; returns how many the file held.
    std::size_t readBlockBytes(std::uint32_t number, std::size_t at, std::uint8_t* out, std::size_t len);
    // Position of a block in the chain; -1 when it is not in it.
    long chainIndex(std::uint32_t number) const;

    std::string path_;
    std::string name_;
    TableOptions options_;
    files::FileHandle fd_;
    PxHeader header_;
    const PxCodePage* page_ = nullptr;
    BlobFile blobs_;
    std::vector<FieldDef> fields_;
    std::string readOnlyReason_;
    std::uint32_t cryptKey_ = 0;  // the header's key of a protected table, 0 when it is not
    std::string pxPath_;        // the primary index of a keyed table
    bool indexInDoubt_ = false; // a write was cut short since the .PX was last written whole
    std::optional<IndexChange> pendingChange_;
    SecondaryIndexes secondaries_;
    // One change to the table as its secondary indexes see it: the record
    // (stored bytes) that left, the one that came and the block it is in.
    struct IndexedChange {
        std::string gone;
        std::string came;
        std::uint32_t cameBlock = 0;
    };
    // Marks the kept indexes as being changed; false when one is marked already
    // (a change cut short) and they are to be written whole.
    bool beginIndexChange();
    // Brings the kept indexes up to date with `change` and the records a
    // split moved, in place; whole when that fails or was decided before.
    void finishIndexChange(const IndexedChange& change, bool inPlace);
    std::vector<std::unique_ptr<PxTable>> indexTables_;  // of secondaries_.kept, opened when first needed
    std::vector<std::string> movedRecords_;  // the records the last split moved, to block movedTo_
    std::uint32_t movedTo_ = 0;
    bool groupAppends_ = false;
    bool indexesBehind_ = false;  // appends of a group are not in the secondary indexes yet
    // Looks around again under the write lock: another program may have
    // locked the table, or added or deleted a secondary index, since.
    void recheckUnderLock();
    bool directoryKnown_ = false;
    timespec directoryTime_ {};    // the directory's modification time at the last look
    bool directoryRecent_ = false;  // that time was too recent (under 20 ms) to rely on
    void mendRecordCount();
    std::string directoryReason_;  // why the directory keeps the table read-only, "" when it does not
    files::FileHandle writeFd_;
    std::vector<std::string> damage_;
    std::uint32_t blockRecords_ = 0;        // records the blocks of the chain hold
    int diskBlocks_ = 0;                    // blocks the file holds, counted or not
    // New blocks go after every block of the file, also one a write cut short left uncounted.
    int blocksInUse() const { return std::max(header_.fileBlocks, diskBlocks_); }
    std::vector<std::uint16_t> chain_;      // block numbers in linked order
    std::vector<std::uint16_t> counts_;     // records in each block of chain_
    std::vector<std::int32_t> indexOf_;     // block number -> position in chain_, -1 if none
    Block cache_;
    bool stateKnown_ = false;
    std::uint8_t knownFixed_[0x58] = {};  // the header's fixed part as last read or written
    std::uint64_t knownSize_ = 0;
    // Blocks this table took out of the chain, with their neighbours then,
    // so that a move from a record deleted with its block continues there.
    std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>> unlinked_;
};

} // namespace orvane::engine::paradox
