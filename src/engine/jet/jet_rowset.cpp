// Row sets over the reader process: a window of records in row-set order,
// refilled by one request whenever a move leaves it.
#include "engine/jet/jet_rowset.h"

#include <algorithm>

#include "engine/error.h"
#include "engine/jet/jet_database.h"
#include "engine/jet/reader_client.h"

namespace orvane::engine::jet {
namespace {

// Records per exchange when moving through the table, and the bytes one
// answer may carry (the first record always comes whole).
constexpr std::uint32_t batchRecords = 256;
constexpr std::uint32_t batchBytes = 4u * 1024u * 1024u;
// A scan visits every record, so it asks for as many as the reader gives.
constexpr std::uint32_t scanRecordsPerBatch = 4096;

} // namespace

std::unique_ptr<JetRowSet> JetRowSet::open(std::shared_ptr<ReaderClient> reader, const std::string& table)
{
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::OpenCursor));
    w.str(table);
    return opened(std::move(reader), w);
}

std::unique_ptr<JetRowSet> JetRowSet::openValues(std::shared_ptr<ReaderClient> reader, const std::string& table,
                                                 const std::string& field)
{
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::OpenValues));
    w.str(table);
    w.str(field);
    return opened(std::move(reader), w);
}

std::unique_ptr<JetRowSet> JetRowSet::opened(std::shared_ptr<ReaderClient> reader, const wire::Writer& request)
{
    std::string body = reader->call(request);
    wire::Reader r(body);
    std::uint32_t cursor = r.u32();
    std::uint32_t n = r.count(16);
    std::vector<FieldDef> fields;
    for (std::uint32_t i = 0; i < n; ++i) fields.push_back(r.field());
    std::unique_ptr<JetRowSet> rows(new JetRowSet(std::move(reader), cursor, std::move(fields)));
    rows->start();
    return rows;
}

JetRowSet::JetRowSet(std::shared_ptr<ReaderClient> reader, std::uint32_t cursor, std::vector<FieldDef> fields)
    : RowSet(fields), reader_(std::move(reader)), cursor_(cursor), fieldCount_(fields.size())
{
}

JetRowSet::~JetRowSet() { close(); }

void JetRowSet::close()
{
    if (!reader_) return;
    // The last owner stops the reader, which takes its cursors with it.
    // Nothing waits for the answer: it is dropped when it comes.
    if (reader_.use_count() > 1) {
        try {
            wire::Writer w;
            w.u8(static_cast<std::uint8_t>(wire::Op::CloseCursor));
            w.u32(cursor_);
            reader_->forget(reader_->post(w));
        } catch (const Error&) {
            // A reader that is gone has closed the cursor with itself.
        }
    }
    reader_.reset();
    window_.clear();
}

std::string JetRowSet::readOnlyReason() const { return readOnlyText(reader_ ? reader_->path() : std::string()); }

std::uint64_t JetRowSet::postRead(wire::ReadMode mode, std::string_view key, std::uint32_t limit)
{
    if (!reader_) fail(ErrorCode::DatabaseClosed, "The row set is closed.");
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::Read));
    w.u32(cursor_);
    w.u8(static_cast<std::uint8_t>(mode));
    w.str(key);
    w.u32(limit);
    w.u32(batchBytes);
    return reader_->post(w);
}

std::vector<Record> JetRowSet::takeRead(std::uint64_t ticket, wire::ReadMode mode, bool* atEnd)
{
    if (!reader_) fail(ErrorCode::DatabaseClosed, "The row set is closed.");
    std::string body = reader_->collect(ticket);
    wire::Reader r(body);
    std::uint32_t n = r.count(5 + fieldCount_);
    std::vector<Record> records;
    records.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        Record rec;
        rec.key = r.str();
        rec.values.reserve(fieldCount_);
        for (std::size_t f = 0; f < fieldCount_; ++f) rec.values.push_back(r.value());
        records.push_back(std::move(rec));
    }
    const bool ended = r.u8() != 0;
    if (atEnd) *atEnd = ended;
    if (mode == wire::ReadMode::Last || mode == wire::ReadMode::Before) std::reverse(records.begin(), records.end());
    return records;
}

std::vector<Record> JetRowSet::fetch(wire::ReadMode mode, std::string_view key, std::uint32_t limit, bool* atEnd)
{
    return takeRead(postRead(mode, key, limit), mode, atEnd);
}

long JetRowSet::find(const std::string& key) const
{
    if (hint_ < window_.size() && window_[hint_].key == key) return static_cast<long>(hint_);
    for (std::size_t i = 0; i < window_.size(); ++i)
        if (window_[i].key == key) return static_cast<long>(i);
    return -1;
}

std::optional<Record> JetRowSet::readFirst()
{
    window_ = fetch(wire::ReadMode::First, {}, batchRecords, &windowAtEnd_);
    windowAtStart_ = true;
    hint_ = 0;
    if (window_.empty()) return std::nullopt;
    return window_.front();
}

std::optional<Record> JetRowSet::readLast()
{
    window_ = fetch(wire::ReadMode::Last, {}, batchRecords);
    windowAtStart_ = false;
    if (window_.empty()) return std::nullopt;
    hint_ = window_.size() - 1;
    return window_.back();
}

std::optional<Record> JetRowSet::readAfter(const Record& from)
{
    long at = find(from.key);
    if (at >= 0 && static_cast<std::size_t>(at) + 1 < window_.size()) {
        hint_ = static_cast<std::size_t>(at) + 1;
        return window_[hint_];
    }
    auto next = fetch(wire::ReadMode::After, from.key, batchRecords);
    if (next.empty()) return std::nullopt;
    window_ = std::move(next);
    windowAtStart_ = false;
    hint_ = 0;
    return window_.front();
}

std::optional<Record> JetRowSet::readBefore(const Record& from)
{
    long at = find(from.key);
    if (at > 0) {
        hint_ = static_cast<std::size_t>(at) - 1;
        return window_[hint_];
    }
    auto prev = fetch(wire::ReadMode::Before, from.key, batchRecords);
    if (prev.empty()) return std::nullopt;
    window_ = std::move(prev);
    windowAtStart_ = false;
    hint_ = window_.size() - 1;
    return window_.back();
}

std::optional<Record> JetRowSet::readKey(std::string_view key)
{
    long at = find(std::string(key));
    if (at >= 0) {
        hint_ = static_cast<std::size_t>(at);
        return window_[hint_];
    }
    auto one = fetch(wire::ReadMode::Key, key, 1);
    if (one.empty()) return std::nullopt;
    return one.front();
}

void JetRowSet::scanRecords(const std::function<bool(const Record&)>& visit)
{
    if (!reader_) fail(ErrorCode::DatabaseClosed, "The row set is closed.");
    // A copy: the visitor may move this row set and so refill the window.
    bool atEnd = windowAtStart_ && windowAtEnd_;
    std::vector<Record> batch =
        windowAtStart_ ? window_ : fetch(wire::ReadMode::First, {}, scanRecordsPerBatch, &atEnd);
    // The next batch is asked for before this one is visited, so that the
    // reader reads while the visitor works. An answer left untaken (the
    // visitor stopped or threw) is forgotten.
    std::shared_ptr<ReaderClient> reader = reader_;
    std::optional<std::uint64_t> pending;
    struct Forget {
        ReaderClient& reader;
        std::optional<std::uint64_t>& pending;
        ~Forget()
        {
            if (pending) reader.forget(*pending);
        }
    } forget{*reader, pending};
    while (!batch.empty()) {
        if (!atEnd) pending = postRead(wire::ReadMode::After, batch.back().key, scanRecordsPerBatch);
        for (const auto& r : batch)
            if (!visit(r)) return;
        if (atEnd) return;
        batch = takeRead(*pending, wire::ReadMode::After, &atEnd);
        pending.reset();
    }
}

Record JetRowSet::insertRecord(const std::vector<Value>&)
{
    fail(ErrorCode::ReadOnly, "Cannot add the record: " + readOnlyReason());
}

Record JetRowSet::updateRecord(const Record&, const std::vector<Value>&)
{
    fail(ErrorCode::ReadOnly, "Cannot save the record: " + readOnlyReason());
}

void JetRowSet::deleteRecord(const Record&)
{
    fail(ErrorCode::ReadOnly, "Cannot delete the record: " + readOnlyReason());
}

} // namespace orvane::engine::jet
