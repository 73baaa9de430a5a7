// The catalogue and structure operations of a native database. The checks
// of the contract (open, writable, names, table found) are made by Database
// before these hooks run.
#include "engine/native/native_database.h"

#include "engine/error.h"
#include "engine/native/bulk_load.h"
#include "engine/native/native_driver.h"
#include "engine/native/native_rowset.h"
#include "engine/native/schema_changes.h"
#include "engine/native/system_tables.h"
#include "engine/native/table_catalog.h"

namespace orvane::engine::native {
namespace {

// Carries out the Database hooks by passing them, with the open connection, to the functions that
// do the SQL work. The hooks reach the connection through connection(), which throws once doClose
// has dropped it, so a late call ends in DatabaseClosed instead of a null dereference. doOpenRows
// decides whether a row set shares this connection or gets a new one. Bulk loading goes through
// NativeLoader, which holds a BulkLoader and forwards to it.
class NativeLoader : public TableLoader {
public:
    NativeLoader(Database& db, const std::string& table) : load_(db, table) {}
    void add(const std::vector<Value>& values) override { load_.add(values); }
    void commit() override { load_.commit(); }

private:
    BulkLoader load_;
};

} // namespace

NativeDatabase::NativeDatabase(std::shared_ptr<Connection> connection, ConnectOptions options, std::string connect)
    : conn_(std::move(connection)), options_(std::move(options)), connect_(std::move(connect))
{
}

NativeDatabase::~NativeDatabase() = default;

// The qualifier matters: a plain description() would find this member again and recurse without
// end.
const DriverDescription& NativeDatabase::description() const { return native::description(); }

// Gives up only this object's share. In exclusive mode an open row set holds the same connection
// and keeps it alive until it is closed too.
void NativeDatabase::doClose() { conn_.reset(); }

Connection& NativeDatabase::connection() const
{
    if (!conn_) fail(ErrorCode::DatabaseClosed, "The database " + quote(options_.path) + " has been closed.");
    return *conn_;
}

bool NativeDatabase::readOnly() const { return connection().readOnly(); }
std::string NativeDatabase::readOnlyReason() const { return connection().readOnlyReason(); }

std::vector<TableInfo> NativeDatabase::doTables() { return listTables(connection()); }

std::optional<std::string> NativeDatabase::doFindTable(const std::string& name) { return findTable(connection(), name); }

void NativeDatabase::doCreateTable(const std::string& table, const std::vector<FieldDef>& fields)
{
    native::createTable(connection(), table, fields);
}

void NativeDatabase::doDeleteTable(const std::string& table) { native::deleteTable(connection(), table); }

std::vector<FieldDef> NativeDatabase::doFields(const std::string& table) { return readFields(connection(), table); }

std::vector<IndexDef> NativeDatabase::doIndexes(const std::string& table)
{
    Connection& c = connection();
    std::vector<IndexDef> out;
    // Reading the indexes needs the table's fields as well. Only the def part is passed on; the
    // rest of each entry stays inside the native engine.
    for (auto& i : readIndexes(c, table, readFields(c, table))) out.push_back(std::move(i.def));
    return out;
}

void NativeDatabase::doAddField(const std::string& table, const FieldDef& field)
{
    native::addField(connection(), table, field);
}

void NativeDatabase::doAddIndex(const std::string& table, const IndexDef& index)
{
    native::addIndex(connection(), table, index);
}

void NativeDatabase::doDeleteIndex(const std::string& table, const IndexDef& index)
{
    // The index is found by its name alone; the fields in the given definition play no part.
    native::deleteIndex(connection(), table, index.name);
}

std::unique_ptr<RowSet> NativeDatabase::doOpenRows(const std::string& table)
{
    std::shared_ptr<Connection> rows = conn_;
    // Called only for its exception: conn_ may be null after a close, and the next line
    // dereferences it.
    connection();
    if (!conn_->exclusive()) {
        ConnectOptions o = options_;
        // A database fresh from createDatabase still has create set in its options, and a row set
        // must open the existing file, not make one.
        o.create = false;
        // Read-only is asked for only if the caller wanted it. When the caller wanted to write but
        // this connection is read-only, the new connection tries for write access again.
        o.readOnly = conn_->readOnly() && options_.readOnly;
        rows = std::make_shared<Connection>(o);
    }
    // The layout is read over the connection the row set will use, and before that pointer is
    // moved away.
    TableLayout layout = readLayout(*rows, table);
    return std::make_unique<NativeRowSet>(std::move(rows), std::move(layout));
}

std::unique_ptr<TableLoader> NativeDatabase::doOpenLoader(const std::string& table)
{
    return std::make_unique<NativeLoader>(*this, table);
}

std::string NativeDatabase::formatVersion() { return readInfo(connection(), "FormatVersion"); }
std::string NativeDatabase::locale() { return readInfo(connection(), "Locale"); }

} // namespace orvane::engine::native
