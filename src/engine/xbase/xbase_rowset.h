// The row set of an xBase table: record order, bookmarks are record numbers.
#pragma once

#include <memory>

#include "engine/rowset.h"
#include "engine/xbase/xbase_table.h"

namespace orvane::engine::xbase {

class XbaseRowSet : public RowSet {
public:
    explicit XbaseRowSet(std::unique_ptr<XbaseTable> table);
    ~XbaseRowSet() override;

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
    std::optional<Record> findFirstRecord(const expr::Condition& condition) override;  // xbase_find.cpp
    void beginAppendGroup() override;
    void endAppendGroup() override;

private:
    XbaseTable& table() const;
    std::unique_ptr<XbaseTable> table_;
};

} // namespace orvane::engine::xbase
