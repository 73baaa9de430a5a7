// Row sets: a cursor over one table that moves one record at a time.
//
// The public operations (moves, edit buffer, add/update/delete, bookmarks,
// find) are implemented here once, over a few primitives that each driver
// supplies: read the first, last, next or previous record, read by key,
// insert, update and delete. A driver never loads a table; each move reads
// one record. Bookmarks are the driver's record keys as text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine {

namespace expr {
class Condition;
}

// A record as a driver reads it: its key and its values in field order.
struct Record {
    std::string key;
    std::vector<Value> values;
};

enum class EditMode { None = 0, Editing = 1, Adding = 2 };
enum class Move { First, Previous, Next, Last };

class RowSet {
public:
    virtual ~RowSet();

    const std::vector<FieldDef>& fields() const { return fields_; }
    // The position of a field by name, without regard to case; -1 if none.
    int fieldIndex(std::string_view name) const;

    // A value of the current record, or of the edit buffer while editing or
    // adding. Throws NoCurrentRecord outside the records, RecordDeleted on a
    // record deleted through this row set.
    const Value& value(int field) const;
    // Sets a value of the edit buffer, converted to the field's type (text is
    // parsed). Throws UpdateWithoutEdit unless editing or adding,
    // CounterNotUpdatable for a counter, and the conversion errors.
    void setValue(int field, const Value& v);
    // setValue(field, Value::text(text)), without making the Value first.
    void setText(int field, std::string_view text);

    void edit();          // starts editing the current record
    void addNew();        // starts a new record: all values null
    void update();        // writes the edit buffer; UpdateWithoutEdit without edit()/addNew()
    void cancelUpdate();  // drops the edit buffer
    void deleteCurrent(); // deletes the current record; the position stays on it until a move
    EditMode editMode() const { return mode_; }

    // Moves; a move drops an unwritten edit buffer. Next at the end and
    // Previous at the start throw NoCurrentRecord. First and Last on an
    // empty row set leave both flags set.
    void move(Move m);
    void moveFirst() { move(Move::First); }
    void movePrevious() { move(Move::Previous); }
    void moveNext() { move(Move::Next); }
    void moveLast() { move(Move::Last); }
    // Reads the records again and positions on the first.
    void requery();

    // Moves `rows` records from the current one: forward when positive,
    // back when negative (0 keeps the position). Passing the last record
    // leaves the row set after it, passing the first before it; both return
    // false. From before the first (after the last) record a forward (back)
    // move counts from there; the other way throws NoCurrentRecord, as Next
    // at the end does. From a record deleted through this row set it counts
    // from the deleted record's place. Drops an unwritten edit buffer.
    bool moveBy(std::int64_t rows);
    // Makes the record at `position` current (0: the first) in row-set
    // order; false, after the last record, when there are not so many.
    bool moveToPosition(std::int64_t position);
    // The current record and up to count - 1 after it in row-set order, read
    // in one call; the last one returned becomes current. Fewer at the end;
    // none, and no move, outside the records.
    std::vector<Record> readRows(std::size_t count);
    // The last `count` records in row-set order (all of them when there are
    // fewer), read in one call; the first one returned becomes current. On
    // an empty row set none, with both flags set as Last leaves them.
    // Drops an unwritten edit buffer.
    std::vector<Record> readLastRows(std::size_t count);

    bool atStart() const { return pos_ == Pos::BeforeFirst || pos_ == Pos::Empty; }
    bool atEnd() const { return pos_ == Pos::AfterLast || pos_ == Pos::Empty; }
    bool hasCurrent() const { return pos_ == Pos::OnRecord; }

    // The current record's position as text; NoCurrentRecord outside the
    // records. Assigning a bookmark makes its record current again
    // (InvalidBookmark for a malformed text, RecordDeleted when it is gone).
    std::string bookmark() const;
    void setBookmark(std::string_view bookmark);

    // Makes the first record in row-set order that satisfies the condition
    // current. Without a match, noMatch() is set and the position is kept.
    void findFirst(std::string_view condition);
    bool noMatch() const { return noMatch_; }

    // Visits every record from the first, in row-set order, as one operation
    // (for export): the driver may read ahead in large steps, and nothing
    // stays open once it returns. The visitor returns false to stop. The
    // position and the edit buffer do not change.
    void forEachRecord(const std::function<bool(const Record&)>& visit);

    // Groups the appends (addNew, update) that follow until endAppends(),
    // so that the driver can make many durable at once (one commit or one
    // flush of the file) instead of each on its own: for imports. Every
    // append is still checked and reported when it is made. If the process
    // dies inside a group, the appends not yet made durable are lost whole,
    // never half-written; meanwhile the driver may hold its write lock or
    // transaction, and other threads on the same database may wait until
    // the group ends, so the thread of a group must not wait for them.
    // Close and the destructor end a group too.
    void beginAppends() { beginAppendGroup(); }
    void endAppends() { endAppendGroup(); }

    virtual bool readOnly() const { return false; }
    virtual std::string readOnlyReason() const { return {}; }
    // What was found damaged in the table when it was read ("its record
    // length is zero"), or "" when nothing was: records may then be missing
    // from what the row set reads, which a program that only reads it
    // (an export) must still say.
    virtual std::string damage() const { return {}; }

    // Releases the connection; the destructor closes too.
    virtual void close() {}

protected:
    explicit RowSet(std::vector<FieldDef> fields);
    // Drivers call this at the end of their constructor: positions on the first record.
    void start();

    // --- Primitives supplied by the driver ---
    virtual std::optional<Record> readFirst() = 0;
    virtual std::optional<Record> readLast() = 0;
    // The record after / before `from` in row-set order; `from` may have been
    // deleted since it was read, so position by its key and values.
    virtual std::optional<Record> readAfter(const Record& from) = 0;
    virtual std::optional<Record> readBefore(const Record& from) = 0;
    // The record with this key, or nothing when it no longer exists. Throws
    // InvalidBookmark for a key this driver could never have made.
    virtual std::optional<Record> readKey(std::string_view key) = 0;
    // Writes a new record (values already converted to the fields' types;
    // counters null) and returns it as stored, with its key and counters.
    virtual Record insertRecord(const std::vector<Value>& values) = 0;
    // Writes changed values over `original` unless the stored record differs
    // from it (RecordChanged) or is gone (RecordDeleted). Returns the record
    // as stored.
    virtual Record updateRecord(const Record& original, const std::vector<Value>& values) = 0;
    // Deletes `original`; RecordDeleted when it is already gone.
    virtual void deleteRecord(const Record& original) = 0;
    // The record `distance` places after `from` (before it when negative;
    // never 0), nothing beyond the ends; `from` may have been deleted, as
    // for readAfter. The default moves one record at a time; a driver that
    // can skip records in one read does.
    virtual std::optional<Record> readAtDistance(const Record& from, std::int64_t distance);
    // The record at `position` (0: the first) in row-set order, or nothing.
    // The default moves from the first record.
    virtual std::optional<Record> readAtPosition(std::int64_t position);
    // Up to `count` records after `from`, in row-set order, appended to
    // `out`. The default reads them one at a time.
    virtual void readRun(const Record& from, std::size_t count, std::vector<Record>& out);
    // The last `count` records (fewer when there are not so many), appended
    // to `out` in row-set order. The default reads the last record and then
    // back one at a time.
    virtual void readLastRun(std::size_t count, std::vector<Record>& out);
    // The first record that satisfies the condition, in row-set order. The
    // default scans the records and evaluates the condition here.
    virtual std::optional<Record> findFirstRecord(const expr::Condition& condition);
    // Every record in row-set order until `visit` returns false. The default
    // moves record by record; drivers that can read ahead do so.
    virtual void scanRecords(const std::function<bool(const Record&)>& visit);
    // See beginAppends(); by default every append is durable on its own.
    virtual void beginAppendGroup() {}
    virtual void endAppendGroup() {}

private:
    enum class Pos { Empty, BeforeFirst, OnRecord, AfterLast, Deleted };
    void land(std::optional<Record> r, Pos ifNone);
    void requireCurrent() const;
    // The field `field` of the edit buffer; throws unless editing or adding.
    const FieldDef& editedField(int field) const;
    // Puts a converted value into the edit buffer, refusing a counter's change.
    void store(int field, const FieldDef& f, Value converted);

    std::vector<FieldDef> fields_;
    Pos pos_ = Pos::Empty;
    Record current_;
    std::vector<Value> buffer_;
    EditMode mode_ = EditMode::None;
    bool noMatch_ = false;
};

} // namespace orvane::engine
