// Row sets over a Btrieve table: moves are record positions in the file.
#include "engine/btrieve/btrieve_rowset.h"

#include "engine/btrieve/btrieve_database.h"
#include "engine/error.h"

namespace orvane::engine::btrieve {

std::unique_ptr<BtrieveRowSet> BtrieveRowSet::open(std::shared_ptr<BtrieveTable> table)
{
    std::unique_ptr<BtrieveRowSet> rows(new BtrieveRowSet(std::move(table)));
    rows->start();
    return rows;
}

BtrieveRowSet::BtrieveRowSet(std::shared_ptr<BtrieveTable> table)
    : RowSet(table->schema().fields()), table_(std::move(table)), path_(table_->file().name()),
      notices_(table_->file().info().notices)
{
}

std::string BtrieveRowSet::readOnlyReason() const { return readOnlyText(path_, notices_); }

BtrieveTable& BtrieveRowSet::table() const
{
    if (!table_) fail(ErrorCode::DatabaseClosed, "The row set is closed.");
    return *table_;
}

std::optional<Record> BtrieveRowSet::at(std::optional<RecordPos> pos)
{
    if (!pos) return std::nullopt;
    Record r;
    table().read(*pos, r);
    return r;
}

RecordPos BtrieveRowSet::positionOf(const Record& r) const
{
    auto pos = parseKey(r.key);
    if (!pos) fail(ErrorCode::InvalidBookmark, "The bookmark " + quote(r.key) + " is not one of this table.");
    return *pos;
}

std::optional<Record> BtrieveRowSet::readFirst() { return at(table().file().first()); }
std::optional<Record> BtrieveRowSet::readLast() { return at(table().file().last()); }
std::optional<Record> BtrieveRowSet::readAfter(const Record& from) { return at(table().file().next(positionOf(from))); }
std::optional<Record> BtrieveRowSet::readBefore(const Record& from)
{
    return at(table().file().previous(positionOf(from)));
}

std::optional<Record> BtrieveRowSet::readKey(std::string_view key)
{
    auto pos = parseKey(key);
    if (!pos) fail(ErrorCode::InvalidBookmark, "The bookmark " + quote(key) + " is not one of this table.");
    if (!table().file().holdsRecord(*pos)) return std::nullopt;
    return at(pos);
}

void BtrieveRowSet::scanRecords(const std::function<bool(const Record&)>& visit)
{
    // Positions hold no state in the file reader, so the visitor may move
    // this row set meanwhile.
    BtrieveTable& t = table();
    Record r;
    for (auto pos = t.file().first(); pos; pos = t.file().next(*pos)) {
        t.read(*pos, r);
        if (!visit(r)) return;
    }
}

Record BtrieveRowSet::insertRecord(const std::vector<Value>&)
{
    fail(ErrorCode::ReadOnly, "Cannot add the record: " + readOnlyReason());
}

Record BtrieveRowSet::updateRecord(const Record&, const std::vector<Value>&)
{
    fail(ErrorCode::ReadOnly, "Cannot save the record: " + readOnlyReason());
}

void BtrieveRowSet::deleteRecord(const Record&)
{
    fail(ErrorCode::ReadOnly, "Cannot delete the record: " + readOnlyReason());
}

} // namespace orvane::engine::btrieve
