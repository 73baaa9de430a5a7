// One Access file read through mdbtools' library, inside the reader
// process: the catalogue, table structure, and cursors that read records
// by their place in the file (data page and row), so that moving back or to
// a bookmark never reads the table again from the start.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/rowset.h"
#include "engine/schema.h"

struct S_MdbTableDef;

namespace orvane::engine::jet {

class CodePageDecoder;

// The rows behind a complex field (attachments, multi-valued), summed up as
// one text by the id the parent row holds.
using ComplexSummaries = std::unordered_map<std::int64_t, std::string>;

// How one column's stored bytes become a value.
struct ColumnCodec {
    int mdbType = 0;
    int size = 0;       // stored size of a fixed column
    int scale = 0;      // Decimal
    bool calculated = false;  // the stored result of an expression, in a wrapper
    std::shared_ptr<const ComplexSummaries> complex;  // a complex field whose rows were found
};

class JetFile;

// A table opened for reading records. Records are keyed "page.row"; the
// data pages of the table are learnt in file order as they are reached and
// kept (four bytes a page), so any later move goes straight to its page.
class JetCursor {
public:
    JetCursor(JetFile& file, S_MdbTableDef* table, std::vector<FieldDef> fields, std::vector<ColumnCodec> codecs);
    ~JetCursor();
    JetCursor(const JetCursor&) = delete;
    JetCursor& operator=(const JetCursor&) = delete;

    const std::vector<FieldDef>& fields() const { return fields_; }

    // Up to `limit` records (fewer when their size passes `byteBudget`, but
    // always one when there is one), forward or backward from a place.
    std::vector<Record> first(std::size_t limit, std::size_t byteBudget);
    std::vector<Record> last(std::size_t limit, std::size_t byteBudget);
    std::vector<Record> after(const std::string& key, std::size_t limit, std::size_t byteBudget);
    std::vector<Record> before(const std::string& key, std::size_t limit, std::size_t byteBudget);
    std::optional<Record> atKey(const std::string& key);
    // Whether the last first/last/after/before stopped at the end of the
    // table rather than at its limit, so that no further read is needed.
    bool exhausted() const { return exhausted_; }

    // Makes the cursor read something other than the table's own rows (the
    // values of a complex field, jet_complex.cpp): `prepare` runs once before
    // the first read (it may read other tables: no page of this cursor is in
    // hand yet), `apply` turns each record read into one of `fields`.
    void reshape(std::vector<FieldDef> fields, std::function<void()> prepare, std::function<void(Record&)> apply);

private:
    struct Place {
        std::size_t page;  // index into pages_
        int row;
    };
    bool discoverNext();                       // learns one more data page
    std::optional<std::size_t> pageIndexOf(std::uint32_t page);
    bool loadPage(std::size_t index);          // reads pages_[index]; false if unreadable
    int rowCount() const;
    bool readRow(int row, Record& out);        // false for deleted or unreadable rows
    std::vector<Record> forward(Place from, std::size_t limit, std::size_t byteBudget);
    std::vector<Record> backward(Place from, std::size_t limit, std::size_t byteBudget);
    std::optional<Place> parseKey(const std::string& key);
    Value decode(std::size_t column, const void* fieldInfo);
    void ready();

    JetFile& file_;
    std::function<void()> prepare_;
    std::function<void(Record&)> apply_;
    bool exhausted_ = false;
    S_MdbTableDef* table_;
    std::vector<FieldDef> fields_;
    std::vector<ColumnCodec> codecs_;
    std::vector<std::uint32_t> pages_;
    std::unordered_map<std::uint32_t, std::size_t> pageIndex_;
    bool allPagesKnown_ = false;
    std::uint32_t currentPage_ = 0;
};

class JetFile {
public:
    // Opens the file; throws Error (FileNotFound, NotADatabase, Encrypted,
    // DatabaseDamaged, PermissionDenied).
    explicit JetFile(const std::string& path);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    std::vector<TableInfo> tables() const;
    std::vector<FieldDef> fields(const std::string& table);
    std::vector<IndexDef> indexes(const std::string& table);
    // `complexIds`: complex fields read as the ids their rows hold, not as
    // summaries of their values.
    std::unique_ptr<JetCursor> openCursor(const std::string& table, bool complexIds = false);
    // The values of a complex field as records of their own
    // (jet_complex.cpp): the field "Record" holds the key of the record the
    // value belongs to (null when no record holds its id), then an
    // attachment's FileName, FileType and FileData (the file's own bytes), or
    // a multi-valued field's value.
    std::vector<FieldDef> valueFields(const std::string& table, const std::string& field);
    std::unique_ptr<JetCursor> openValues(const std::string& table, const std::string& field);

    std::uint32_t jetVersion() const;
    unsigned codePage() const;

    // Internals shared with cursors.
    void* handle() const { return mdb_; }
    CodePageDecoder& jet3Text() { return *jet3Text_; }
    bool isJet3() const;
    std::string decodeText(const std::uint8_t* data, std::size_t size);
    // A long value (memo, OLE) whose 12-byte header starts at `start` of
    // the current page; read whole across its pages.
    Bytes readLongValue(int start, int size);
    std::uint32_t pageCount() const { return pageCount_; }

private:
    struct TableEntry {
        std::string name;
        bool system;
        void* entry;  // MdbCatalogEntry*
    };
    // Where a complex field's rows are (jet_complex.cpp).
    struct ComplexLink {
        int kind = 0;  // attr::Attachment or attr::MultiValued
        std::string flatTable;
    };
    // Where the values of one complex field are read from.
    struct ValuesPlan {
        ComplexLink link;
        std::string parent, column;       // as stored
        std::size_t parentId = 0;         // the flat table's column that holds the parent's id
        std::vector<std::size_t> shown;   // its columns that are the values
        std::vector<FieldDef> fields;     // "Record", then those columns
    };
    struct ComplexColumnRow {
        std::string column;
        std::int64_t typeId = 0, flatId = 0, tableId = 0;
    };
    const TableEntry& find(const std::string& table) const;
    const TableEntry* entryWithId(std::int64_t id) const;
    S_MdbTableDef* readTable(const TableEntry& t, bool withIndexes);
    void describe(const TableEntry& entry, S_MdbTableDef* t, std::vector<FieldDef>& fields,
                  std::vector<ColumnCodec>* codecs, bool complexIds = false);
    void scanTable(const std::string& table, const std::function<void(const Record&)>& visit, bool complexIds = false);
    ValuesPlan valuesPlan(const std::string& table, const std::string& field);
    std::optional<ComplexLink> complexLink(const TableEntry& parent, const std::string& column);
    std::shared_ptr<const ComplexSummaries> complexSummaries(const ComplexLink& link, const std::string& column);

    std::string path_;
    void* mdb_ = nullptr;  // MdbHandle*
    std::vector<TableEntry> tables_;
    std::unique_ptr<CodePageDecoder> jet3Text_;
    std::uint32_t pageCount_ = 0;
    std::optional<std::vector<ComplexColumnRow>> complexColumns_;  // MSysComplexColumns, read once
    bool readingComplex_ = false;  // a complex field of the tables read for one is not followed
};

} // namespace orvane::engine::jet
