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

    void close() override;
    std::string name() const override { return path_; }
    std::string connectString() const override { return {}; }
    bool readOnly() const override { return true; }
    std::string readOnlyReason() const override { return readOnlyText(path_); }

    void refreshTables() override;
    std::vector<TableInfo> tables() override;
    void createTable(const std::string& table, const std::vector<FieldDef>& fields) override;
    void deleteTable(const std::string& table) override;
    std::vector<FieldDef> fields(const std::string& table) override;
    std::vector<IndexDef> indexes(const std::string& table) override;
    void refreshFields(const std::string& table) override;
    void refreshIndexes(const std::string& table) override;
    void addField(const std::string& table, const FieldDef& field) override;
    void addIndex(const std::string& table, const IndexDef& index) override;
    void deleteIndex(const std::string& table, const std::string& index) override;
    std::unique_ptr<RowSet> openRows(const std::string& table) override;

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
