// A directory of xBase tables as one database.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/driver.h"
#include "engine/xbase/xbase_table.h"

namespace orvane::engine::xbase {

class XbaseDatabase : public Database {
public:
    // `directory` ends with '/'. `readOnlyReason` is empty for a writable one.
    XbaseDatabase(std::string directory, TableOptions options, std::string readOnlyReason);
    ~XbaseDatabase() override;

    const DriverDescription& description() const override;
    std::string name() const override { return directory_; }
    std::string connectString() const override;
    bool readOnly() const override { return !readOnlyReason_.empty(); }
    std::string readOnlyReason() const override { return readOnlyReason_; }

protected:
    void doClose() override {}
    void doRefreshTables() override;
    std::vector<TableInfo> doTables() override;
    std::optional<std::string> doFindTable(const std::string& name) override;
    void doCreateTable(const std::string& table, const std::vector<FieldDef>& fields) override;
    void doDeleteTable(const std::string& table) override;
    std::vector<FieldDef> doFields(const std::string& table) override;
    std::vector<IndexDef> doIndexes(const std::string& table) override;
    void doAddField(const std::string& table, const FieldDef& field) override;
    void doAddIndex(const std::string& table, const IndexDef& index) override;
    void doDeleteIndex(const std::string& table, const IndexDef& index) override;
    std::unique_ptr<RowSet> doOpenRows(const std::string& table) override;
    std::vector<std::string> doRebuildIndexes(const std::string& table) override;

public:
    // Repair of the directory: rebuilds the indexes of every table whose
    // index files are stale (a failed check, a change cut off, damage).
    RepairSummary repairIndexes();

protected:

    std::string noTableText(const std::string& table) const override;
    std::string tableExistsText(const std::string& table, const std::string& stored) const override;

private:
    // The table's file and its name as found, looking again in the
    // directory when the list does not have it.
    std::optional<std::pair<std::string, std::string>> locate(const std::string& table);
    // The same, TableNotFound when there is none.
    std::pair<std::string, std::string> find(const std::string& table);

    std::string directory_;
    TableOptions options_;
    std::string readOnlyReason_;
    std::vector<std::pair<std::string, std::string>> tables_;  // name, file
};

// The tables of a directory: every regular file whose name ends in .dbf
// without regard to case, named by the file name without extension.
std::vector<std::pair<std::string, std::string>> scanDirectory(const std::string& directory);

} // namespace orvane::engine::xbase
