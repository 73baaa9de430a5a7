// An open Access file written by the Jet engine: its catalogue and
// structure, read through the reader process. Jet files are read-only in
// Orvane; every change fails with ReadOnly and says that Compact makes an
// editable copy.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/open_files.h"

namespace orvane::engine::jet {

class ReaderClient;

// The text of the read-only error, naming the file.
std::string readOnlyText(const std::string& path);

class JetDatabase : public Database {
public:
    JetDatabase(std::shared_ptr<ReaderClient> reader, std::string path);
    ~JetDatabase() override;

    const DriverDescription& description() const override;
    std::string name() const override { return path_; }
    std::string connectString() const override { return {}; }
    bool readOnly() const override { return true; }
    // The free function: the member readOnlyText(action) would hide it.
    std::string readOnlyReason() const override { return jet::readOnlyText(path_); }

protected:
    void doClose() override;
    void doRefreshTables() override;
    std::vector<TableInfo> doTables() override;
    std::optional<std::string> doFindTable(const std::string& name) override;
    // Never called: the file is read-only, so Database refuses every change first.
    void doCreateTable(const std::string& table, const std::vector<FieldDef>& fields) override;
    void doDeleteTable(const std::string& table) override;
    void doAddField(const std::string& table, const FieldDef& field) override;
    void doAddIndex(const std::string& table, const IndexDef& index) override;
    void doDeleteIndex(const std::string& table, const IndexDef& index) override;
    std::vector<FieldDef> doFields(const std::string& table) override;
    std::vector<IndexDef> doIndexes(const std::string& table) override;
    void doRefreshFields(const std::string& table) override;
    void doRefreshIndexes(const std::string& table) override;
    std::unique_ptr<RowSet> doOpenRows(const std::string& table) override;
    std::vector<FieldDef> doValueFields(const std::string& table, const std::string& field) override;
    std::unique_ptr<RowSet> doOpenValues(const std::string& table, const std::string& field) override;

    std::string closedText() const override;
    std::string readOnlyText(const std::string& action) const override;
    std::string noTableText(const std::string& table) const override;

private:
    ReaderClient& reader();
    [[noreturn]] void refuse(const std::string& what) const;

    std::shared_ptr<ReaderClient> reader_;
    std::string path_;
    OpenFileClaim claim_;
    std::optional<std::vector<TableInfo>> tables_;
    std::map<std::string, std::vector<FieldDef>> fields_;
    std::map<std::string, std::vector<IndexDef>> indexes_;
};

} // namespace orvane::engine::jet
