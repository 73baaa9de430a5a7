// An open database: its table catalogue and structure operations. Row sets
// are opened on a table with a connection of their own (see rowset.h).
//
// The public operations check once what every driver would otherwise check
// for itself, in this order: the database is open (DatabaseClosed), it can be
// written (ReadOnly), the names follow the driver's rules (InvalidName, see
// driver_description.h), the table exists (TableNotFound) or does not
// (TableExists), the index exists (NoSuchIndex) or does not (IndexExists).
// Then they call the protected hooks, which do only the driver's own work and
// receive the table's name as stored.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/driver_description.h"
#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine {

class RowSet;

// Appends many records to one table at once, for copies into a database:
// values in the table's field order, counter values kept as given (a null
// counter is numbered). Nothing is stored before commit().
class TableLoader {
public:
    virtual ~TableLoader() = default;
    virtual void add(const std::vector<Value>& values) = 0;
    virtual void commit() = 0;
};

class Database {
public:
    virtual ~Database() = default;

    // Closes the database; further calls fail with DatabaseClosed. Closing
    // twice is harmless. The destructor closes too.
    void close();
    bool isOpen() const { return open_; }

    // The driver's description: formats, capabilities, name rules.
    virtual const DriverDescription& description() const = 0;

    // Texts that Engine::open and Engine::openRows accept again later.
    virtual std::string name() const = 0;
    virtual std::string connectString() const = 0;

    virtual bool readOnly() const = 0;
    // Why the database is read-only, for the user ("" when it is not, or no
    // reason beyond the open mode).
    virtual std::string readOnlyReason() const { return {}; }

    // Re-reads the table definitions (tables created or deleted elsewhere).
    void refreshTables();
    // System and user tables, in case-insensitive name order.
    std::vector<TableInfo> tables();

    // Creates a table with its fields; a table is never stored without one.
    void createTable(const std::string& table, const std::vector<FieldDef>& fields);
    void deleteTable(const std::string& table);

    // Fields in field order; indexes in the table's index order.
    std::vector<FieldDef> fields(const std::string& table);
    std::vector<IndexDef> indexes(const std::string& table);
    void refreshFields(const std::string& table) { doRefreshFields(table); }
    void refreshIndexes(const std::string& table) { doRefreshIndexes(table); }

    void addField(const std::string& table, const FieldDef& field);
    void addIndex(const std::string& table, const IndexDef& index);
    void deleteIndex(const std::string& table, const std::string& index);
    // Writes every index of the table afresh from its records (index files
    // that another program left behind the table); the files written.
    // NotSupported for drivers whose indexes are no files of their own.
    std::vector<std::string> rebuildIndexes(const std::string& table);

    // An updatable row set on the table, on its first record, with a
    // connection of its own: it stays usable after this Database is closed.
    std::unique_ptr<RowSet> openRows(const std::string& table);
    // A loader of many records into the table (see TableLoader); NotSupported
    // for drivers that have none.
    std::unique_ptr<TableLoader> openLoader(const std::string& table);

    // The values of a field that holds several a record (attr::Attachment,
    // attr::MultiValued: the complex fields of Access files) as records of
    // their own, read-only, one a value: the first field, "Record" (Text),
    // holds the key (bookmark) of the record of `table` that the value
    // belongs to, or null; then the value's own fields (an attachment's
    // FileName, FileType, FileData; a multi-valued field's value).
    // valueFields lists those fields without reading any record.
    // NotSupported for a field that holds one value, and for drivers whose
    // fields all do.
    std::vector<FieldDef> valueFields(const std::string& table, const std::string& field);
    std::unique_ptr<RowSet> openValues(const std::string& table, const std::string& field);

protected:
    // --- Hooks supplied by the driver; `table` is the name as stored ---
    virtual void doClose() = 0;
    virtual void doRefreshTables() {}
    virtual std::vector<TableInfo> doTables() = 0;
    // The stored spelling of a table name, compared without regard to case.
    virtual std::optional<std::string> doFindTable(const std::string& name) = 0;
    virtual void doCreateTable(const std::string& table, const std::vector<FieldDef>& fields) = 0;
    virtual void doDeleteTable(const std::string& table) = 0;
    virtual std::vector<FieldDef> doFields(const std::string& table) = 0;
    virtual std::vector<IndexDef> doIndexes(const std::string& table) = 0;
    virtual void doRefreshFields(const std::string& /*table*/) {}
    virtual void doRefreshIndexes(const std::string& /*table*/) {}
    virtual void doAddField(const std::string& table, const FieldDef& field) = 0;
    virtual void doAddIndex(const std::string& table, const IndexDef& index) = 0;
    virtual void doDeleteIndex(const std::string& table, const IndexDef& index) = 0;
    virtual std::unique_ptr<RowSet> doOpenRows(const std::string& table) = 0;
    virtual std::unique_ptr<TableLoader> doOpenLoader(const std::string& table);
    virtual std::vector<FieldDef> doValueFields(const std::string& table, const std::string& field);
    virtual std::unique_ptr<RowSet> doOpenValues(const std::string& table, const std::string& field);
    virtual std::vector<std::string> doRebuildIndexes(const std::string& table);

    // --- The texts of the checks' failures; a driver overrides one only to
    // keep its own wording ---
    virtual std::string closedText() const;                          // "The database 'x' has been closed."
    virtual std::string readOnlyText(const std::string& action) const;  // readOnlyReason(); action: "create the table 'T'"
    virtual std::string noTableText(const std::string& table) const;    // "There is no table 'T' in the database."
    // `table` as given, `stored` as found: "A table named 'stored' already exists."
    virtual std::string tableExistsText(const std::string& table, const std::string& stored) const;

    // The checks, for hooks that need them again.
    void requireOpen() const;
    void requireWritable(const std::string& action) const;
    std::string requireTable(const std::string& table);

private:
    bool open_ = true;
};

} // namespace orvane::engine
