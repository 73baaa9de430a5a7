// Moves over an xBase table in record order, one record per move.
#include "engine/xbase/xbase_rowset.h"

#include "engine/error.h"

namespace orvane::engine::xbase {

XbaseRowSet::XbaseRowSet(std::unique_ptr<XbaseTable> table) : RowSet(table->fields()), table_(std::move(table))
{
    start();
}

XbaseRowSet::~XbaseRowSet() = default;

XbaseTable& XbaseRowSet::table() const
{
    if (!table_) fail(ErrorCode::DatabaseClosed, "The row set has been closed.");
    return *table_;
}

bool XbaseRowSet::readOnly() const { return table_ ? table_->readOnly() : true; }

std::string XbaseRowSet::readOnlyReason() const
{
    return table_ ? table_->readOnlyReason() : std::string("The row set has been closed.");
}

std::string XbaseRowSet::damage() const { return table_ ? table_->damage() : std::string(); }

void XbaseRowSet::close() { table_.reset(); }

std::optional<Record> XbaseRowSet::readFirst()
{
    table().refreshCount();
    return table().seekForward(1);
}

std::optional<Record> XbaseRowSet::readLast()
{
    return table().seekBackward(table().refreshCount());
}

std::optional<Record> XbaseRowSet::readAfter(const Record& from)
{
    return table().seekForward(XbaseTable::keyNumber(from.key) + 1);
}

std::optional<Record> XbaseRowSet::readBefore(const Record& from)
{
    std::uint32_t n = XbaseTable::keyNumber(from.key);
    if (n <= 1) return std::nullopt;
    return table().seekBackward(n - 1);
}

std::optional<Record> XbaseRowSet::readKey(std::string_view key)
{
    std::uint32_t n = XbaseTable::keyNumber(key);
    if (n == 0) fail(ErrorCode::InvalidBookmark, "The bookmark " + quote(key) + " is not a record number of this table.");
    return table().read(n);
}

Record XbaseRowSet::insertRecord(const std::vector<Value>& values) { return table().append(values); }

Record XbaseRowSet::updateRecord(const Record& original, const std::vector<Value>& values)
{
    return table().update(original, values);
}

void XbaseRowSet::deleteRecord(const Record& original) { table().remove(original); }

void XbaseRowSet::beginAppendGroup() { table().beginAppendGroup(); }
void XbaseRowSet::endAppendGroup() { table().endAppendGroup(); }

// Export and finds: one pass over the file in large reads, decoding each
// record into the same buffers.
void XbaseRowSet::scanRecords(const std::function<bool(const Record&)>& visit) { table().scan(visit); }

} // namespace orvane::engine::xbase
