// An open data source: its tables and views, their fields and indexes, and
// the structure changes, through the data source's own catalogue and DDL.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/odbc/odbc_catalog.h"

namespace orvane::engine::odbc {

class OdbcDatabase : public Database {
public:
    OdbcDatabase(std::shared_ptr<Connection> connection, bool readOnly, DataSourcePrompt* prompt);
    ~OdbcDatabase() override;

    const DriverDescription& description() const override;
    std::string name() const override { return {}; }
    // "ODBC;" and the connect string the driver answered with.
    std::string connectString() const override;
    bool readOnly() const override { return readOnly_; }
    std::string readOnlyReason() const override;

protected:
    void doClose() override;
    void doRefreshTables() override { tables_.reset(); }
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
    std::unique_ptr<TableLoader> doOpenLoader(const std::string& table) override;

private:
    Connection& connection() const;
    const std::vector<TableRef>& tableList();
    const TableRef& ref(const std::string& table);
    void exec(const std::string& sql, const std::string& context);
    // The column type of the data source for an engine field (SQLGetTypeInfo).
    std::string columnType(const FieldDef& f);

    std::shared_ptr<Connection> conn_;
    bool readOnly_;
    DataSourcePrompt* prompt_;
    std::optional<std::vector<TableRef>> tables_;
};

} // namespace orvane::engine::odbc
