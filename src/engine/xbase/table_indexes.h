// The index files of one xBase table as a set that the table keeps current:
// found (.inf lines, the production .mdx or structural .cdx flagged in the
// header, NAME.idx), opened through the formats, checked against the table,
// and every tag's key expression and FOR condition compiled. The table can be
// written only when every index can be kept exactly current; otherwise the
// problems say which file or tag stands in the way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/schema.h"
#include "engine/xbase/dbf_format.h"
#include "engine/xbase/index/index_file.h"
#include "engine/xbase/index/key_expression.h"

namespace orvane::engine::xbase {

struct IndexLocation {
    std::string path;
    index::IndexFormat format = index::IndexFormat::Ndx;
    std::string source;  // "listed in PEOPLE.INF as NDX1", "flagged in the table header"
};

// The index files a table names, in the order the table names them, and
// the names it gives that are not there.
struct IndexFilesFound {
    std::vector<IndexLocation> files;
    std::vector<std::string> missing;  // "PEOPLE.NDX (listed in PEOPLE.INF as NDX1)"
};
IndexFilesFound findIndexFiles(const std::string& dbfPath, const DbfHeader& header);

index::IndexFormat indexFormatOfExtension(const std::string& ext);  // "NDX" ...; Ndx for anything else
const char* indexExtension(index::IndexFormat f);                   // "ndx" ...
std::unique_ptr<index::IndexFile> openIndexFile(index::IndexFormat f, const std::string& path, bool writable);

// A tag ready for upkeep: its expressions compiled against the table.
struct CompiledTag {
    index::IndexTag* tag = nullptr;  // owned by its file
    index::TagInfo info;
    std::unique_ptr<index::KeyExpression> key, condition;
    int keyLength = 0;
    std::string file;  // its file's name, for messages
};

// The key a record gives each tag, in tag order; nothing for a tag whose FOR
// condition leaves the record out.
using RecordKeys = std::vector<std::optional<index::Key>>;

// What the marker file beside a table is called while its indexes change.
std::string indexMarkerPath(const std::string& dbfPath);

class TableIndexes {
public:
    struct Options {
        std::string alias;         // the table's name, for ALIAS->FIELD
        bool writable = false;     // open the files for writing
        std::string rebuildHint;   // how to rebuild, for the reasons of stale files
        bool checks = true;        // check the files against the table (not for the catalogue alone)
    };
    // Finds and opens the table's index files and checks them against
    // `recordCount` records; `fetch` reads a record's stored bytes, for a
    // sample of keys checked against the indexes.
    void open(const std::string& dbfPath, const DbfHeader& header, const Options& options, std::uint32_t recordCount,
              const std::function<bool(std::uint32_t, std::vector<std::uint8_t>&)>& fetch);

    bool any() const { return !found_.files.empty() || !found_.missing.empty(); }
    // Why the indexes cannot be kept current; empty when they can.
    const std::vector<std::string>& problems() const { return problems_; }
    // Every tag of every file, read through the formats where they can and
    // from the headers where they cannot.
    std::vector<IndexDef> catalogue() const;
    const std::vector<CompiledTag>& tags() const { return tags_; }
    const IndexFilesFound& found() const { return found_; }
    // Whether a problem is one a rebuild mends (a failed check or sample, a damaged file, a change cut off).
    bool stale() const { return stale_; }

    // Opens the files again, under the table's lock, so that changes of
    // another writer are seen. `tableFlags` is byte 28 of the table header
    // as it is now. Throws ReadOnly when the table's index files or their
    // tags changed (an index added or deleted meanwhile).
    void reopen(std::uint8_t tableFlags);
    // Closes the files. Without the table's lock (`locked` false) the blocks
    // freed by their last flush stay unused rather than listed.
    void close(bool locked);

    RecordKeys keysOf(const std::uint8_t* record) const;
    // Whether the keys of a record change between `before` (null for a new record) and `after`.
    bool changes(const RecordKeys* before, const RecordKeys& after) const;
    // Refuses a change before anything is written: DuplicateValue for a key
    // a unique tag holds already, DatabaseDamaged when a tag lacks the
    // record's old key (the index was stale).
    void validate(const RecordKeys* before, const RecordKeys& after, std::uint32_t record) const;
    // The marker that says index pages are being changed: on disk before
    // the table's record is written, removed once every index is flushed.
    void beginChange(bool sync);
    // The changes, in memory until commit().
    void apply(const RecordKeys* before, const RecordKeys& after, std::uint32_t record);
    // Every changed page written and made durable, then the marker removed.
    void commit();
    // A change refused before its record was written: the marker goes, as
    // nothing was applied since it was set.
    void abandon();
    bool changing() const { return markerOn_; }

private:
    struct OpenFile {
        IndexLocation location;
        std::unique_ptr<index::IndexFile> file;
        std::vector<std::size_t> tags;  // into tags_
    };
    void openFiles(const DbfHeader& header, std::uint32_t recordCount);
    void compile(OpenFile& f, const DbfHeader& header);
    void lookForUnlisted(const DbfHeader& header);
    void sample(std::uint32_t recordCount, const std::function<bool(std::uint32_t, std::vector<std::uint8_t>&)>& fetch);
    bool holds(const CompiledTag& t, const index::Key& key, std::uint32_t record) const;

    std::string dbfPath_;
    DbfHeader header_;  // as opened: where the production index is flagged
    Options options_;
    IndexFilesFound found_;
    std::vector<OpenFile> files_;
    std::vector<CompiledTag> tags_;
    std::vector<std::string> problems_;
    bool markerOn_ = false;
    bool stale_ = false;
    bool applied_ = false;  // changes applied since the marker was set
};

} // namespace orvane::engine::xbase
