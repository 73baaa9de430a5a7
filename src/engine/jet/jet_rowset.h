// A row set on one table of an Access file. Records come from the reader
// process in batches and are kept in a small window around the position, so
// browsing forward or back costs one exchange per batch; the window never
// grows with the table. Read-only: every change fails with ReadOnly.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/jet/wire.h"
#include "engine/rowset.h"

namespace orvane::engine::jet {

class ReaderClient;

class JetRowSet : public RowSet {
public:
    static std::unique_ptr<JetRowSet> open(std::shared_ptr<ReaderClient> reader, const std::string& table);
    // The values of a complex field (see Database::openValues).
    static std::unique_ptr<JetRowSet> openValues(std::shared_ptr<ReaderClient> reader, const std::string& table,
                                                 const std::string& field);
    ~JetRowSet() override;

    bool readOnly() const override { return true; }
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
    // Export and unindexed finds: the window already read, then large batches.
    void scanRecords(const std::function<bool(const Record&)>& visit) override;

private:
    static std::unique_ptr<JetRowSet> opened(std::shared_ptr<ReaderClient> reader, const wire::Writer& request);

    JetRowSet(std::shared_ptr<ReaderClient> reader, std::uint32_t cursor, std::vector<FieldDef> fields);
    // `atEnd`, when given, learns whether the table ends with this batch.
    std::vector<Record> fetch(wire::ReadMode mode, std::string_view key, std::uint32_t limit, bool* atEnd = nullptr);
    // fetch() in two halves: the request goes now, its answer is taken later.
    std::uint64_t postRead(wire::ReadMode mode, std::string_view key, std::uint32_t limit);
    std::vector<Record> takeRead(std::uint64_t ticket, wire::ReadMode mode, bool* atEnd);
    // Where `key` sits in the window, or -1.
    long find(const std::string& key) const;

    std::shared_ptr<ReaderClient> reader_;
    std::uint32_t cursor_;
    std::size_t fieldCount_;
    std::vector<Record> window_;  // in row-set order
    std::size_t hint_ = 0;        // where the last lookup found its record
    bool windowAtStart_ = false;  // the window holds the first records
    bool windowAtEnd_ = false;    // ... and the first window is the whole table
};

} // namespace orvane::engine::jet
