// The catalogue and structure operations of a native database.
#include "engine/native/native_database.h"

#include "engine/error.h"
#include "engine/native/native_rowset.h"
#include "engine/native/schema_changes.h"
#include "engine/native/system_tables.h"
#include "engine/native/table_catalog.h"

namespace orvane::engine::native {

NativeDatabase::NativeDatabase(std::shared_ptr<Connection> connection, ConnectOptions options, std::string connect)
    : conn_(std::move(connection)), options_(std::move(options)), connect_(std::move(connect))
{
}

NativeDatabase::~NativeDatabase() = default;

void NativeDatabase::close() { conn_.reset(); }

Connection& NativeDatabase::connection() const
{
    if (!conn_) fail(ErrorCode::DatabaseClosed, "The database " + quote(options_.path) + " has been closed.");
    return *conn_;
}

bool NativeDatabase::readOnly() const { return connection().readOnly(); }
std::string NativeDatabase::readOnlyReason() const { return connection().readOnlyReason(); }

std::vector<TableInfo> NativeDatabase::tables() { return listTables(connection()); }

void NativeDatabase::createTable(const std::string& table, const std::vector<FieldDef>& fields)
{
    native::createTable(connection(), table, fields);
}

void NativeDatabase::deleteTable(const std::string& table) { native::deleteTable(connection(), table); }

std::vector<FieldDef> NativeDatabase::fields(const std::string& table)
{
    return readFields(connection(), requireTable(connection(), table));
}

std::vector<IndexDef> NativeDatabase::indexes(const std::string& table)
{
    Connection& c = connection();
    std::string stored = requireTable(c, table);
    std::vector<IndexDef> out;
    for (auto& i : readIndexes(c, stored, readFields(c, stored))) out.push_back(std::move(i.def));
    return out;
}

void NativeDatabase::addField(const std::string& table, const FieldDef& field)
{
    native::addField(connection(), table, field);
}

void NativeDatabase::addIndex(const std::string& table, const IndexDef& index)
{
    native::addIndex(connection(), table, index);
}

void NativeDatabase::deleteIndex(const std::string& table, const std::string& index)
{
    native::deleteIndex(connection(), table, index);
}

std::unique_ptr<RowSet> NativeDatabase::openRows(const std::string& table)
{
    std::shared_ptr<Connection> rows = conn_;
    connection();
    if (!conn_->exclusive()) {
        ConnectOptions o = options_;
        o.create = false;
        o.readOnly = conn_->readOnly() && options_.readOnly;
        rows = std::make_shared<Connection>(o);
    }
    TableLayout layout = readLayout(*rows, table);
    return std::make_unique<NativeRowSet>(std::move(rows), std::move(layout));
}

std::string NativeDatabase::formatVersion() { return readInfo(connection(), "FormatVersion"); }
std::string NativeDatabase::locale() { return readInfo(connection(), "Locale"); }

} // namespace orvane::engine::native
