// A row set on one table of a native database. It moves by key: each move
// is one indexed query (WHERE key > ? ORDER BY key LIMIT 1 and the like), so
// it costs the same on any number of rows and loads nothing; a move by many
// records skips them with OFFSET in the same query. Statements are
// prepared once on the row set's connection and reset after each use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/append_group.h"
#include "engine/open_files.h"
#include "engine/rowset.h"
#include "engine/native/table_catalog.h"
#include "engine/native/value_codec.h"

struct sqlite3_mutex;

namespace orvane::engine::native {

class Connection;
class Statement;

class NativeRowSet : public RowSet {
public:
    // `connection` may be shared with the database that opened the row set
    // (exclusive mode); the row set keeps it alive.
    NativeRowSet(std::shared_ptr<Connection> connection, TableLayout layout);
    ~NativeRowSet() override;

    bool readOnly() const override;
    std::string readOnlyReason() const override;
    void close() override;

protected:
    std::optional<Record> readFirst() override;
    std::optional<Record> readLast() override;
    std::optional<Record> readAfter(const Record& from) override;
    std::optional<Record> readBefore(const Record& from) override;
    std::optional<Record> readKey(std::string_view key) override;
    Record insertRecord(const std::vector<Value>& values) override;
    Record updateRecord(const Record& original, const std::vector<Value>& values) override;
    void deleteRecord(const Record& original) override;
    // Skipping records in SQL (LIMIT and OFFSET): native_positions.cpp.
    std::optional<Record> readAtDistance(const Record& from, std::int64_t distance) override;
    std::optional<Record> readAtPosition(std::int64_t position) override;
    void readRun(const Record& from, std::size_t count, std::vector<Record>& out) override;
    void readLastRun(std::size_t count, std::vector<Record>& out) override;
    std::optional<Record> findFirstRecord(const expr::Condition& condition) override;  // native_find.cpp
    void scanRecords(const std::function<bool(const Record&)>& visit) override;       // native_scan.cpp
    // A group of appends is one transaction, committed every
    // appendsPerCommit appends and at its end; the row set's other writes join it.
    void beginAppendGroup() override;
    void endAppendGroup() override;

private:
    void commitGroup();
    void endGroupQuietly();  // for close and the destructor
    // A commit costs several syncs whatever it holds, so a native group
    // commits every 65,536 appends rather than AppendGroup's 4,096.
    static constexpr std::uint32_t appendsPerCommit = 65536;
    AppendGroup group_{appendsPerCommit};  // between beginAppendGroup and endAppendGroup
    bool groupOpen_ = false;  // the group's transaction is open
    // The connection's mutex, held while the group's transaction is open:
    // each SQLite call of an append then takes it again without an atomic
    // operation. Another thread on the connection waits for the commit.
    sqlite3_mutex* groupMutex_ = nullptr;
    // Read once per group transaction: each counter's next value (written
    // back when it commits) and the row-id mark (see rowidMark).
    std::vector<std::optional<std::int64_t>> groupCounters_;
    bool groupMarkRead_ = false;
    std::optional<std::int64_t> groupMark_;
    bool groupStoresAsGiven_ = false;  // see storesAsGiven
    bool storesAsGiven();
    Record recordAsStored(std::int64_t rowid, const std::vector<Value>& values) const;
    std::int64_t counterNext(std::size_t field);
    std::optional<std::int64_t> rowidMark();
    void writeGroupCounters();

    Statement& insertStatement(const std::vector<std::size_t>& used, bool withRowid);
    std::map<std::string, Statement*> inserts_;  // by insertMask_: the columns given, then the row id
    std::string insertMask_;
    std::string lastInsertMask_;  // the mask of lastInsert_: an import gives the same columns record after record
    Statement* lastInsert_ = nullptr;
    std::vector<std::size_t> insertUsed_;
    std::vector<std::string> insertTexts_;  // the dates' texts bound to an insert, one a field
    std::vector<std::pair<std::size_t, std::int64_t>> insertCounters_;

    // For an SQL find over this table: the connection, the table's layout,
    // "SELECT <key columns>, <fields> FROM <table>" and the ORDER BY text;
    // readOne turns the first row of such a query into a Record.
    Connection& connection() const;
    const TableLayout& layout() const { return layout_; }
    const std::string& selectText() const { return select_; }
    std::string orderBy(bool reversed) const;
    std::optional<Record> readOne(Statement& s) const;

    // The records beyond a record in one direction: parts of the order, each
    // a WHERE text over the key columns before `level` (bound with IS ?) and
    // the one at `level` (bound when `bindsLevel`).
    struct Beyond {
        std::string where;
        int level;
        bool bindsLevel;
    };
    std::vector<Beyond> beyond(const std::vector<RawValue>& parts, bool forward) const;
    int bindBeyond(Statement& s, const Beyond& b, const std::vector<RawValue>& parts) const;
    std::vector<RawValue> keyParts(std::string_view key) const;
    // " WHERE rowid = ?" or the primary key's columns; binds from position 1.
    std::string locateText() const;
    void bindLocate(Statement& s, const std::vector<RawValue>& parts, int first) const;
    std::optional<Record> fetch(const std::vector<RawValue>& parts);
    // The read-back after a write to a table without row ids, whose key is
    // its primary key: the record whose key fields hold `values`. A key
    // field whose value equals that of `original` is bound as it was stored
    // (`parts`), so that it finds the same bytes.
    std::optional<Record> fetchByPrimaryKey(const std::vector<Value>& values, const std::vector<Value>* original,
                                            const std::vector<RawValue>& parts);
    [[noreturn]] void constraintFailed(const std::vector<Value>& values) const;
    void requirePrimaryValues(const std::vector<Value>& values, const std::vector<Value>* before) const;

    std::shared_ptr<Connection> conn_;
    TableLayout layout_;
    std::string select_;
    std::string readContext_;  // "Reading 'T'", made once: readOne runs on every move
    std::string insertContext_;
    OpenFileClaim claim_;
};

} // namespace orvane::engine::native
