// A directory of xBase tables as one database.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/xbase/xbase_table.h"

namespace orvane::engine::xbase {

class XbaseDatabase : public Database {
public:
    // `directory` ends with '/'. `readOnlyReason` is empty for a writable one.
    XbaseDatabase(std::string directory, TableOptions options, std::string readOnlyReason);
    ~XbaseDatabase() override;

    void close() override;
    std::string name() const override { return directory_; }
    std::string connectString() const override;
    bool readOnly() const override { return !readOnlyReason_.empty(); }
    std::string readOnlyReason() const override { return readOnlyReason_; }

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

    std::string directory_;
    TableOptions options_;
    std::string readOnlyReason_;
    bool closed_ = false;
    std::vector<std::pair<std::string, std::string>> tables_;  // name, file
};

// The tables of a directory: every regular file whose name ends in .dbf
// without regard to case, named by the file name without extension.
std::vector<std::pair<std::string, std::string>> scanDirectory(const std::string& directory);

} // namespace orvane::engine::xbase
