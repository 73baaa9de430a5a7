// A directory of Paradox tables as one database: a thin adapter from the
// engine's Database to the table reader and the index catalogue.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/database.h"
#include "engine/paradox/px_table.h"

namespace orvane::engine::paradox {

class PxDatabase : public Database {
public:
    // `directory` ends with '/'. `options.readOnlyReason` is empty for a writable one.
    PxDatabase(std::string directory, TableOptions options);
    ~PxDatabase() override;

    void close() override;
    std::string name() const override { return directory_; }
    std::string connectString() const override { return "Paradox 3.X;"; }
    bool readOnly() const override { return !options_.readOnlyReason.empty(); }
    std::string readOnlyReason() const override { return options_.readOnlyReason; }

    void refreshTables() override;
    std::vector<TableInfo> tables() override;
    void createTable(const std::string& table, const std::vector<FieldDef>& fields) override;
    void deleteTable(const std::string& table) override;
    std::vector<FieldDef> fields(const std::string& table) override;
    std::vector<IndexDef> indexes(const std::string& table) override;
    void addField(const std::string& table, const FieldDef& field) override;
    void addIndex(const std::string& table, const IndexDef& index) override;
    void deleteIndex(const std::string& table, const std::string& index) override;
    std::unique_ptr<RowSet> openRows(const std::string& table) override;

private:
    void requireOpen() const;
    void requireWritable() const;
    // The table's file and its name as found; TableNotFound when there is none.
    std::pair<std::string, std::string> find(const std::string& table);
    [[noreturn]] void notYet(const std::string& what) const;

    std::string directory_;
    TableOptions options_;
    bool closed_ = false;
    std::vector<std::pair<std::string, std::string>> tables_;  // name, file
};

} // namespace orvane::engine::paradox
