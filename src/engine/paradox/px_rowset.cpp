// Moves over a Paradox table, one record per move, one block read at a time.
#include "engine/paradox/px_rowset.h"

#include "engine/error.h"

namespace orvane::engine::paradox {

PxRowSet::PxRowSet(std::unique_ptr<PxTable> table) : RowSet(table->fields()), table_(std::move(table))
{
    start();
}

PxRowSet::~PxRowSet() = default;

PxTable& PxRowSet::table() const
{
    if (!table_) fail(ErrorCode::DatabaseClosed, "The row set has been closed.");
    return *table_;
}

bool PxRowSet::readOnly() const { return table_ ? table_->readOnly() : true; }

std::string PxRowSet::readOnlyReason() const
{
    return table_ ? table_->readOnlyReason() : std::string("The row set has been closed.");
}

std::string PxRowSet::damage() const { return table_ ? table_->damage() : std::string(); }

void PxRowSet::close() { table_.reset(); }

std::optional<Record> PxRowSet::readFirst() { return table().first(); }
std::optional<Record> PxRowSet::readLast() { return table().last(); }
std::optional<Record> PxRowSet::readAfter(const Record& from) { return table().after(from); }
std::optional<Record> PxRowSet::readBefore(const Record& from) { return table().before(from); }
std::optional<Record> PxRowSet::readKey(std::string_view key) { return table().atKey(key); }

Record PxRowSet::insertRecord(const std::vector<Value>& values) { return table().append(values); }
Record PxRowSet::updateRecord(const Record& original, const std::vector<Value>& values)
{
    return table().update(original, values);
}
void PxRowSet::deleteRecord(const Record& original) { table().remove(original); }

void PxRowSet::beginAppendGroup() { table().beginAppendGroup(); }
void PxRowSet::endAppendGroup()
{
    if (table_) table_->endAppendGroup();
}

void PxRowSet::scanRecords(const std::function<bool(const Record&)>& visit) { table().scan(visit); }

} // namespace orvane::engine::paradox
