// The row-set state machine shared by every driver: position flags, the edit
// buffer, and the rules for moves, updates and bookmarks.
#include "engine/rowset.h"

#include "engine/error.h"
#include "engine/expr/condition.h"
#include "engine/names.h"
#include "engine/value_rules.h"

#include <iterator>

namespace orvane::engine {

RowSet::RowSet(std::vector<FieldDef> fields) : fields_(std::move(fields)) {}

RowSet::~RowSet() = default;

void RowSet::start()
{
    land(readFirst(), Pos::Empty);
}

int RowSet::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (sameName(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

void RowSet::land(std::optional<Record> r, Pos ifNone)
{
    if (r) {
        current_ = std::move(*r);
        pos_ = Pos::OnRecord;
    } else {
        pos_ = ifNone;
    }
}

void RowSet::requireCurrent() const
{
    if (pos_ == Pos::Deleted) fail(ErrorCode::RecordDeleted, "The current record has been deleted; move to another record.");
    if (pos_ != Pos::OnRecord) fail(ErrorCode::NoCurrentRecord, "No current record.");
}

const Value& RowSet::value(int field) const
{
    if (field < 0 || static_cast<std::size_t>(field) >= fields_.size())
        fail(ErrorCode::FieldNotFound, "There is no field number " + std::to_string(field) + " in this row set.");
    if (mode_ != EditMode::None) return buffer_[static_cast<std::size_t>(field)];
    requireCurrent();
    return current_.values[static_cast<std::size_t>(field)];
}

const FieldDef& RowSet::editedField(int field) const
{
    if (field < 0 || static_cast<std::size_t>(field) >= fields_.size())
        fail(ErrorCode::FieldNotFound, "There is no field number " + std::to_string(field) + " in this row set.");
    if (mode_ == EditMode::None)
        fail(ErrorCode::UpdateWithoutEdit, "The record is not being edited or added; start Edit or Add New first.");
    return fields_[static_cast<std::size_t>(field)];
}

void RowSet::setValue(int field, const Value& v)
{
    const FieldDef& f = editedField(field);
    store(field, f, coerceToField(v, f));
}

void RowSet::setText(int field, std::string_view text)
{
    const FieldDef& f = editedField(field);
    store(field, f, coerceTextToField(text, f));
}

void RowSet::store(int field, const FieldDef& f, Value converted)
{
    auto& slot = buffer_[static_cast<std::size_t>(field)];
    if (f.isCounter()) {
        // Writing a counter's own value back (as a form does) is no change.
        if (converted == slot || (mode_ == EditMode::Adding && converted.isNull())) return;
        fail(ErrorCode::CounterNotUpdatable, "The field " + quote(f.name) + " is a counter; its value cannot be changed.");
    }
    slot = std::move(converted);
}

void RowSet::edit()
{
    if (readOnly()) fail(ErrorCode::ReadOnly, readOnlyReason().empty() ? "The database is read-only." : readOnlyReason());
    requireCurrent();
    buffer_ = current_.values;
    mode_ = EditMode::Editing;
}

void RowSet::addNew()
{
    if (readOnly()) fail(ErrorCode::ReadOnly, readOnlyReason().empty() ? "The database is read-only." : readOnlyReason());
    buffer_.assign(fields_.size(), Value());
    mode_ = EditMode::Adding;
}

void RowSet::update()
{
    switch (mode_) {
    case EditMode::None:
        fail(ErrorCode::UpdateWithoutEdit, "Update without Add New or Edit: the record is not being edited.");
    case EditMode::Adding: {
        Record stored = insertRecord(buffer_);  // on failure nothing changes here
        current_ = std::move(stored);
        pos_ = Pos::OnRecord;
        break;
    }
    case EditMode::Editing: {
        Record stored = updateRecord(current_, buffer_);
        current_ = std::move(stored);
        break;
    }
    }
    mode_ = EditMode::None;
    buffer_.clear();
}

void RowSet::cancelUpdate()
{
    mode_ = EditMode::None;
    buffer_.clear();
}

void RowSet::deleteCurrent()
{
    if (readOnly()) fail(ErrorCode::ReadOnly, readOnlyReason().empty() ? "The database is read-only." : readOnlyReason());
    if (mode_ == EditMode::Adding)
        fail(ErrorCode::CannotDeleteInState, "A new record that has not been saved cannot be deleted.");
    requireCurrent();
    deleteRecord(current_);
    pos_ = Pos::Deleted;
    cancelUpdate();
}

void RowSet::move(Move m)
{
    switch (m) {
    case Move::First: cancelUpdate(); land(readFirst(), Pos::Empty); break;
    case Move::Last: cancelUpdate(); land(readLast(), Pos::Empty); break;
    case Move::Next:
        if (pos_ == Pos::AfterLast || pos_ == Pos::Empty) fail(ErrorCode::NoCurrentRecord, "No current record: already past the last record.");
        cancelUpdate();
        if (pos_ == Pos::BeforeFirst) {
            land(readFirst(), Pos::Empty);
        } else {
            land(readAfter(current_), Pos::AfterLast);
        }
        break;
    case Move::Previous:
        if (pos_ == Pos::BeforeFirst || pos_ == Pos::Empty) fail(ErrorCode::NoCurrentRecord, "No current record: already before the first record.");
        cancelUpdate();
        if (pos_ == Pos::AfterLast) {
            land(readLast(), Pos::Empty);
        } else {
            land(readBefore(current_), Pos::BeforeFirst);
        }
        break;
    }
}

void RowSet::requery()
{
    cancelUpdate();
    noMatch_ = false;
    land(readFirst(), Pos::Empty);
}

bool RowSet::moveBy(std::int64_t rows)
{
    if (rows == 0) return pos_ == Pos::OnRecord;
    const bool forward = rows > 0;
    if (forward ? atEnd() : atStart())
        fail(ErrorCode::NoCurrentRecord, forward ? "No current record: already past the last record."
                                                 : "No current record: already before the first record.");
    cancelUpdate();
    if (pos_ == Pos::BeforeFirst) return moveToPosition(rows - 1);
    if (pos_ == Pos::AfterLast) {
        // The last record is one step back; the rest are counted from it.
        land(readLast(), Pos::Empty);
        if (rows == -1 || pos_ != Pos::OnRecord) return pos_ == Pos::OnRecord;
        ++rows;
    }
    land(readAtDistance(current_, rows), forward ? Pos::AfterLast : Pos::BeforeFirst);
    return pos_ == Pos::OnRecord;
}

bool RowSet::moveToPosition(std::int64_t position)
{
    cancelUpdate();
    if (position < 0) {
        land(readFirst(), Pos::Empty);
        if (pos_ == Pos::OnRecord) pos_ = Pos::BeforeFirst;
        return false;
    }
    auto r = readAtPosition(position);
    if (!r) {
        // Past the end, or an empty row set: which, the first record says.
        land(readFirst(), Pos::Empty);
        if (pos_ == Pos::OnRecord) pos_ = Pos::AfterLast;
        return false;
    }
    land(std::move(r), Pos::Empty);
    return true;
}

std::vector<Record> RowSet::readRows(std::size_t count)
{
    std::vector<Record> out;
    if (pos_ != Pos::OnRecord || count == 0) return out;
    cancelUpdate();
    out.reserve(count);
    out.push_back(current_);
    readRun(current_, count - 1, out);
    current_ = out.back();
    return out;
}

std::vector<Record> RowSet::readLastRows(std::size_t count)
{
    cancelUpdate();
    std::vector<Record> out;
    if (count == 0) return out;
    out.reserve(count);
    readLastRun(count, out);
    land(out.empty() ? std::nullopt : std::optional<Record>(out.front()), Pos::Empty);
    return out;
}

std::optional<Record> RowSet::readAtDistance(const Record& from, std::int64_t distance)
{
    std::optional<Record> r;
    const Record* at = &from;
    for (std::int64_t left = distance < 0 ? -distance : distance; left > 0; --left) {
        r = distance > 0 ? readAfter(*at) : readBefore(*at);
        if (!r) return r;
        at = &*r;
    }
    return r;
}

std::optional<Record> RowSet::readAtPosition(std::int64_t position)
{
    auto first = readFirst();
    if (!first || position == 0) return first;
    return readAtDistance(*first, position);
}

void RowSet::readRun(const Record& from, std::size_t count, std::vector<Record>& out)
{
    const Record* at = &from;
    for (std::size_t i = 0; i < count; ++i) {
        auto r = readAfter(*at);
        if (!r) return;
        out.push_back(std::move(*r));
        at = &out.back();
    }
}

void RowSet::readLastRun(std::size_t count, std::vector<Record>& out)
{
    std::vector<Record> back;
    for (auto r = readLast(); r; r = readBefore(back.back())) {
        back.push_back(std::move(*r));
        if (back.size() == count) break;
    }
    out.insert(out.end(), std::make_move_iterator(back.rbegin()), std::make_move_iterator(back.rend()));
}

std::string RowSet::bookmark() const
{
    requireCurrent();
    return current_.key;
}

void RowSet::setBookmark(std::string_view bookmark)
{
    auto r = readKey(bookmark);
    if (!r) fail(ErrorCode::RecordDeleted, "The record of this bookmark no longer exists.");
    cancelUpdate();
    current_ = std::move(*r);
    pos_ = Pos::OnRecord;
}

void RowSet::findFirst(std::string_view condition)
{
    auto parsed = expr::parseCondition(condition, fields_);
    auto r = findFirstRecord(*parsed);
    if (!r) {
        noMatch_ = true;
        return;
    }
    cancelUpdate();
    noMatch_ = false;
    current_ = std::move(*r);
    pos_ = Pos::OnRecord;
}

std::optional<Record> RowSet::findFirstRecord(const expr::Condition& condition)
{
    std::optional<Record> found;
    scanRecords([&](const Record& r) {
        if (!expr::matches(condition, r.values)) return true;
        found = r;
        return false;
    });
    return found;
}

void RowSet::scanRecords(const std::function<bool(const Record&)>& visit)
{
    for (auto r = readFirst(); r; r = readAfter(*r))
        if (!visit(*r)) return;
}

void RowSet::forEachRecord(const std::function<bool(const Record&)>& visit)
{
    scanRecords(visit);
}

} // namespace orvane::engine
