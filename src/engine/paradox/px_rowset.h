// The row set of a Paradox table: the records in their block order (key
// order for keyed tables); bookmarks are "block:slot".
#pragma once

#include <memory>

#include "engine/paradox/px_table.h"
#include "engine/rowset.h"

namespace orvane::engine::paradox {

class PxRowSet : public RowSet {
public:
    explicit PxRowSet(std::unique_ptr<PxTable> table);
    ~PxRowSet() override;

    bool readOnly() const override;
    std::string readOnlyReason() const override;
    std::string damage() const override;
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
    void scanRecords(const std::function<bool(const Record&)>& visit) override;
    void beginAppendGroup() override;
    void endAppendGroup() override;

private:
    PxTable& table() const;
    std::unique_ptr<PxTable> table_;
};

} // namespace orvane::engine::paradox
