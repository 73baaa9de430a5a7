// An open database: its table catalogue and structure operations. Row sets
// are opened on a table with a connection of their own (see rowset.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/schema.h"

namespace orvane::engine {

class RowSet;

class Database {
public:
    virtual ~Database() = default;

    // Closes the database; further calls fail with DatabaseClosed. Closing
    // twice is harmless. The destructor closes too.
    virtual void close() = 0;

    // Texts that Engine::open and Engine::openRows accept again later.
    virtual std::string name() const = 0;
    virtual std::string connectString() const = 0;

    virtual bool readOnly() const = 0;
    // Why the database is read-only, for the user ("" when it is not, or no
    // reason beyond the open mode).
    virtual std::string readOnlyReason() const { return {}; }

    // Re-reads the table definitions (tables created or deleted elsewhere).
    virtual void refreshTables() = 0;
    // System and user tables, in case-insensitive name order.
    virtual std::vector<TableInfo> tables() = 0;

    // Creates a table with its fields; a table is never stored without one.
    virtual void createTable(const std::string& table, const std::vector<FieldDef>& fields) = 0;
    virtual void deleteTable(const std::string& table) = 0;

    // Fields in field order; indexes in the table's index order.
    virtual std::vector<FieldDef> fields(const std::string& table) = 0;
    virtual std::vector<IndexDef> indexes(const std::string& table) = 0;
    virtual void refreshFields(const std::string& /*table*/) {}
    virtual void refreshIndexes(const std::string& /*table*/) {}

    virtual void addField(const std::string& table, const FieldDef& field) = 0;
    virtual void addIndex(const std::string& table, const IndexDef& index) = 0;
    virtual void deleteIndex(const std::string& table, const std::string& index) = 0;

    // An updatable row set on the table, on its first record, with a
    // connection of its own: it stays usable after this Database is closed.
    virtual std::unique_ptr<RowSet> openRows(const std::string& table) = 0;
};

} // namespace orvane::engine
