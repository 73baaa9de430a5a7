// A row set on one Btrieve table, in physical order. Each move reads the page
// it lands on; nothing is kept but the pages the file reader holds, so memory
// does not grow with the table. Read-only: every change fails with ReadOnly.
#pragma once

#include <memory>

#include "engine/btrieve/btrieve_table.h"
#include "engine/rowset.h"

namespace orvane::engine::btrieve {

class BtrieveRowSet : public RowSet {
public:
    static std::unique_ptr<BtrieveRowSet> open(std::shared_ptr<BtrieveTable> table);

    bool readOnly() const override { return true; }
    std::string readOnlyReason() const override;
    void close() override { table_.reset(); }

protected:
    std::optional<Record> readFirst() override;
    std::optional<Record> readLast() override;
    std::optional<Record> readAfter(const Record& from) override;
    std::optional<Record> readBefore(const Record& from) override;
    std::optional<Record> readKey(std::string_view key) override;
    Record insertRecord(const std::vector<Value>& values) override;
    Record updateRecord(const Record& original, const std::vector<Value>& values) override;
    void deleteRecord(const Record& original) override;
    // Export and unindexed finds: one record buffer, reused.
    void scanRecords(const std::function<bool(const Record&)>& visit) override;

private:
    explicit BtrieveRowSet(std::shared_ptr<BtrieveTable> table);
    BtrieveTable& table() const;
    std::optional<Record> at(std::optional<RecordPos> pos);
    RecordPos positionOf(const Record& r) const;

    std::shared_ptr<BtrieveTable> table_;
    std::string path_;
    std::vector<std::string> notices_;
};

} // namespace orvane::engine::btrieve
