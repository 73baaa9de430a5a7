// An open native database: the catalogue and structure changes over one
// SQLite connection. Row sets get a connection of their own, except in
// exclusive mode, where they share this one (the file's lock keeps every
// other connection out).
#pragma once

#include <memory>
#include <string>

#include "engine/database.h"
#include "engine/native/sqlite_connection.h"

namespace orvane::engine::native {

class NativeDatabase : public Database {
public:
    NativeDatabase(std::shared_ptr<Connection> connection, ConnectOptions options, std::string connect);
    ~NativeDatabase() override;

    const DriverDescription& description() const override;
    std::string name() const override { return options_.path; }
    std::string connectString() const override { return connect_; }
    bool readOnly() const override;
    std::string readOnlyReason() const override;


    // The open connection (DatabaseClosed after close), for helpers such as
    // the bulk loader.
    Connection& connection() const;
    // The format version ("1.0", "1.1") and locale recorded at create; empty
    // for SQLite files that other programs made.
    std::string formatVersion();
    std::string locale();

protected:
    void doClose() override;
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
    std::shared_ptr<Connection> conn_;
    ConnectOptions options_;
    std::string connect_;
};

} // namespace orvane::engine::native
