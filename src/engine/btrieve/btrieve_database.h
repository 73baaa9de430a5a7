// An open Btrieve database: a dictionary's tables, or the one table of a
// data file opened without a dictionary. A thin adapter from the engine's
// Database to the dictionary reader and the tables; read-only, every change
// fails with ReadOnly and says that Compact makes an editable copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/btrieve/dictionary.h"
#include "engine/database.h"
#include "engine/open_files.h"

namespace orvane::engine::btrieve {

const DriverDescription& description();

class CodePage;

// The text of the read-only error, naming the file, and what is wrong with
// it when it is damaged but readable.
std::string readOnlyText(const std::string& path, const std::vector<std::string>& notices = {});

// What a database holds before any data file is opened.
struct Catalogue {
    std::vector<DictionaryTable> tables;
};

// Reads the catalogue of `path`: a dictionary when it is FILE.DDF, else the
// one table of a data file.
Catalogue readCatalogue(const std::string& path, const CodePage& cp);
// Opens a row set on a table of a catalogue.
std::unique_ptr<RowSet> openTable(const Catalogue& catalogue, const std::string& table, const CodePage& cp);

class BtrieveDatabase : public Database {
public:
    BtrieveDatabase(std::string path, const CodePage& cp);
    ~BtrieveDatabase() override;

    const DriverDescription& description() const override;
    std::string name() const override { return path_; }
    std::string connectString() const override { return "btrieve"; }
    bool readOnly() const override { return true; }
    std::string readOnlyReason() const override;

protected:
    void doClose() override;
    void doRefreshTables() override;
    std::vector<TableInfo> doTables() override;
    std::optional<std::string> doFindTable(const std::string& name) override;
    // Never called: the database is read-only, so Database refuses every change first.
    void doCreateTable(const std::string& table, const std::vector<FieldDef>& fields) override;
    void doDeleteTable(const std::string& table) override;
    void doAddField(const std::string& table, const FieldDef& field) override;
    void doAddIndex(const std::string& table, const IndexDef& index) override;
    void doDeleteIndex(const std::string& table, const IndexDef& index) override;
    std::vector<FieldDef> doFields(const std::string& table) override;
    std::vector<IndexDef> doIndexes(const std::string& table) override;
    std::unique_ptr<RowSet> doOpenRows(const std::string& table) override;

    std::string closedText() const override;
    std::string readOnlyText(const std::string& action) const override;
    std::string noTableText(const std::string& table) const override;

private:
    const DictionaryTable& table(const std::string& name) const;
    [[noreturn]] void refuse(const std::string& what) const;

    std::string path_;
    const CodePage& cp_;
    OpenFileClaim claim_;
    Catalogue catalogue_;
};

} // namespace orvane::engine::btrieve
