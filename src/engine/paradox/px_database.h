// A directory of Paradox tables as one database: a thin adapter from the
// engine's Database to the table reader and the index catalogue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/database.h"
#include "engine/paradox/px_table.h"

namespace orvane::engine::paradox {

// What the Paradox driver serves and can do.
const DriverDescription& description();

class PxDatabase : public Database {
public:
    // `directory` ends with '/'. `options.readOnlyReason` is empty for a writable one.
    PxDatabase(std::string directory, TableOptions options);
    ~PxDatabase() override;

    const DriverDescription& description() const override;
    std::string name() const override { return directory_; }
    std::string connectString() const override { return "Paradox 3.X;"; }
    bool readOnly() const override { return !options_.readOnlyReason.empty(); }
    std::string readOnlyReason() const override { return options_.readOnlyReason; }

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

    std::string closedText() const override;
    std::string readOnlyText(const std::string& action) const override;
    std::string noTableText(const std::string& table) const override;

private:
    // The table's file and its name as found; TableNotFound when there is none.
    std::pair<std::string, std::string> find(const std::string& table);
    void deleteSecondaryIndex(const std::string& path, const std::string& table, const std::string& index);

    std::string directory_;
    TableOptions options_;
    std::vector<std::pair<std::string, std::string>> tables_;  // name, file
};

} // namespace orvane::engine::paradox
