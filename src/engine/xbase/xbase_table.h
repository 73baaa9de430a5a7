// One open xBase table: its .dbf with its memo file, read one record at a
// time and written under an advisory lock. Each row set has its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/append_group.h"
#include "engine/open_files.h"
#include "engine/rowset.h"
#include "engine/schema.h"
#include "engine/xbase/dbf_format.h"
#include "engine/files/block_file.h"
#include "engine/xbase/table_indexes.h"
#include "engine/xbase/memo_file.h"

namespace orvane::engine::xbase {

class CodePage;

struct TableOptions {
    Dialect dialect = Dialect::DBase3;
    int dBaseCodePage = 437;   // for files whose header names no code page
    int foxProCodePage = 1252;
    bool showDeleted = false;
    bool syncWrites = true;    // flush the record before the header's count on append
    bool readOnly = false;     // the database was opened read-only
};

// The code page of a table whose header names none: FoxPro's for a FoxPro
// file (by its version byte) and for any table of a FoxPro database, dBase's
// otherwise. The one rule for the catalogue, the record window and new tables.
int defaultCodePage(const TableOptions& options, std::uint8_t version);
// Reads the header of an open table file, its names decoded by that rule.
DbfHeader readTableHeader(int fd, const std::string& path, const TableOptions& options);

// The memo file kind a table uses, from its version byte and the files beside it.
MemoKind memoKindFor(std::uint8_t version, const std::string& memoPath);
MemoKind memoKindOfDialect(Dialect d);
std::uint8_t versionWithMemo(Dialect d);

class XbaseTable {
public:
    // Opens `path` (a .dbf) as table `name`. Throws for a file that cannot
    // be read at all; a damaged file opens read-only with the reason.
    XbaseTable(std::string path, std::string name, const TableOptions& options);
    ~XbaseTable();

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    const std::vector<FieldDef>& fields() const { return fields_; }
    const DbfHeader& header() const { return header_; }
    const TableIndexes& indexes() const { return indexes_; }
    const MemoFile* memo() const { return memo_.get(); }
    const CodePage& codePage() const { return *codePage_; }
    bool readOnly() const { return !readOnlyReason_.empty(); }
    const std::string& readOnlyReason() const { return readOnlyReason_; }
    std::string damage() const;  // what its header showed damaged, or ""

    // Re-reads the record count from the header (another program's appends).
    std::uint32_t refreshCount();
    std::uint32_t count() const { return count_; }

    // The record at `number` (1-based); nothing past the end, or for a
    // record marked deleted unless deleted records are shown.
    std::optional<Record> read(std::uint32_t number);
    // The first record at or after / at or before `number` that is shown.
    std::optional<Record> seekForward(std::uint32_t number);
    std::optional<Record> seekBackward(std::uint32_t number);
    // Every shown record from the first, in record order, until `visit`
    // returns false; the count is read again at the start and at the end.
    void scan(const std::function<bool(const Record&)>& visit);

    Record append(const std::vector<Value>& values);
    Record update(const Record& original, const std::vector<Value>& values);
    void remove(const Record& original);

    // Appends between these two are written as they come but made durable
    // in groups: the records are flushed once and the header's count then
    // covers them all, every AppendGroup::limit records and at the end. A
    // crash inside a group loses only the appends since the last of these,
    // since the count never runs ahead of records on disk. The table stays
    // locked from the group's first append to its end, so no other writer
    // comes between its parts and the index files stay open with the pages
    // read; any other access to the table through this row set flushes the
    // group and unlocks the table first.
    void beginAppendGroup();
    void endAppendGroup();

    // A seek through index tag `tag` (of indexes().tags()): the first shown
    // record in record order among those the tag holds with keys in
    // [low, high] (null: unbounded) that `accept` takes. Nothing (the outer
    // optional) when the indexes cannot be trusted, so the caller scans.
    std::optional<std::optional<Record>> findByIndex(std::size_t tag, const index::Key* low, const index::Key* high,
                                                     const std::function<bool(const Record&)>& accept);
    const FieldDescriptor& descriptor(std::size_t field) const
    {
        return header_.fields[static_cast<std::size_t>(descriptorOf_[field])];
    }

    // Raw record bytes, for rewriting the table.
    bool readRaw(std::uint32_t number, std::vector<std::uint8_t>& out);
    int fd() const { return records_->fd(); }

    static std::uint32_t keyNumber(std::string_view key);  // 0 for a malformed key

private:
    // The stored bytes of record `number`, from the window of records read
    // ahead; valid until the next fetch. Null past the end.
    const std::uint8_t* fetch(std::uint32_t number);
    Record decode(std::uint32_t number, const std::uint8_t* raw) const;
    void decodeInto(std::uint32_t number, const std::uint8_t* raw, Record& r) const;
    bool shown(const std::uint8_t* raw) const;  // not marked deleted, or deleted records are shown
    void dropWindows();                         // forgets the records and memos read ahead
    void requireWritable() const;
    void checkSameFile() const;
    void encodeInto(std::vector<std::uint8_t>& raw, const std::vector<Value>& values, const std::vector<bool>& which,
                    const std::vector<Value>* previous);
    // The record with the chosen fields other than memos encoded: what its keys are made of.
    std::vector<std::uint8_t> stagedFields(const std::vector<std::uint8_t>& raw, const std::vector<Value>& values,
                                           const std::vector<bool>& which) const;
    bool indexed() const { return !indexes_.tags().empty(); }
    std::uint8_t currentTableFlags() const;  // byte 28 of the header as the file has it now
    // Runs a change of the index files after its record was written; when it
    // fails, the table turns read-only with the rebuild message.
    void changeIndexes(const std::function<void()>& change);
    // Makes a group's appends durable and counted, and unlocks the table
    // unless the group goes on.
    void flushAppends(bool groupGoesOn = false);

    std::string path_, name_;
    TableOptions options_;
    // The records as blocks of the record length after the header; record
    // number n is block n - 1.
    std::optional<files::BlockFile> records_;
    DbfHeader header_;
    VersionInfo version_;
    std::vector<FieldDef> fields_;
    std::vector<int> descriptorOf_;  // field -> header descriptor (system fields are hidden)
    std::unique_ptr<MemoFile> memo_;
    const CodePage* codePage_ = nullptr;
    TableIndexes indexes_;
    std::string readOnlyReason_;
    std::uint32_t count_ = 0;
    AppendGroup group_;
    std::unique_ptr<files::FileLock> groupLock_;  // held while a group has appends not yet counted
    OpenFileClaim claim_;
    // A window of records read ahead, so that moving record by record reads
    // the file in large pieces; bounded, whatever the table's size.
    std::vector<std::uint8_t> window_;
    std::uint32_t windowFirst_ = 0, windowCount_ = 0;
};

} // namespace orvane::engine::xbase
