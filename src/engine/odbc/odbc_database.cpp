// The catalogue and structure of a data source. Every identifier is quoted
// with the data source's quote character; what the server refuses comes
// back with its own text.
#include "engine/odbc/odbc_database.h"

#include <algorithm>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/odbc/odbc_driver.h"
#include "engine/odbc/odbc_loader.h"
#include "engine/odbc/odbc_rowset.h"

namespace orvane::engine::odbc {

OdbcDatabase::OdbcDatabase(std::shared_ptr<Connection> connection, bool readOnly, DataSourcePrompt* prompt)
    : conn_(std::move(connection)), readOnly_(readOnly), prompt_(prompt)
{
}

OdbcDatabase::~OdbcDatabase() { close(); }

const DriverDescription& OdbcDatabase::description() const { return odbc::description(); }

std::string OdbcDatabase::connectString() const { return conn_ ? "ODBC;" + conn_->connectString() : "ODBC;"; }

std::string OdbcDatabase::readOnlyReason() const
{
    return readOnly_ ? "The data source was opened read-only; open it again without read-only to change it." : "";
}

void OdbcDatabase::doClose() { conn_.reset(); }

Connection& OdbcDatabase::connection() const
{
    requireOpen();
    return *conn_;
}

const std::vector<TableRef>& OdbcDatabase::tableList()
{
    if (!tables_) {
        std::vector<TableRef> all = listTables(connection());
        // One entry per name: a user table before a system one of the same name.
        std::stable_sort(all.begin(), all.end(), [](const TableRef& a, const TableRef& b) { return a.system < b.system; });
        std::vector<TableRef> kept;
        for (auto& t : all)
            if (std::none_of(kept.begin(), kept.end(), [&](const TableRef& k) { return k.name == t.name; }))
                kept.push_back(std::move(t));
        tables_ = std::move(kept);
    }
    return *tables_;
}

const TableRef& OdbcDatabase::ref(const std::string& table)
{
    for (const auto& t : tableList())
        if (t.name == table) return t;
    fail(ErrorCode::TableNotFound, noTableText(table));
}

std::vector<TableInfo> OdbcDatabase::doTables()
{
    std::vector<TableInfo> out;
    for (const auto& t : tableList()) out.push_back({t.name, t.system});
    std::sort(out.begin(), out.end(), [](const TableInfo& a, const TableInfo& b) { return nameLess(a.name, b.name); });
    return out;
}

std::optional<std::string> OdbcDatabase::doFindTable(const std::string& name)
{
    const auto& list = tableList();
    for (const auto& t : list)
        if (t.name == name) return t.name;
    for (const auto& t : list)
        if (sameName(t.name, name)) return t.name;
    return std::nullopt;
}

std::vector<FieldDef> OdbcDatabase::doFields(const std::string& table)
{
    std::vector<FieldDef> out;
    for (const auto& c : listColumns(connection(), ref(table)))
        if (!c.hidden) out.push_back(c.def);
    return out;
}

std::vector<IndexDef> OdbcDatabase::doIndexes(const std::string& table)
{
    std::vector<IndexDef> out;
    for (auto& d : listIndexes(connection(), ref(table)))
        if (std::none_of(d.fields.begin(), d.fields.end(), [](const IndexField& f) { return f.name == rowColumn; }))
            out.push_back(std::move(d));
    return out;
}

std::unique_ptr<RowSet> OdbcDatabase::doOpenRows(const std::string& table)
{
    // A connection of its own, so the row set outlives this database.
    auto own = Connection::open(connection().connectString(), nullptr);
    const TableRef& t = ref(table);
    return std::make_unique<OdbcRowSet>(own, t, listColumns(*own, t), listIndexes(*own, t), readOnly_);
}

std::unique_ptr<TableLoader> OdbcDatabase::doOpenLoader(const std::string& table)
{
    // A connection of its own: the load's transaction holds nothing else up.
    auto own = Connection::open(connection().connectString(), nullptr);
    const TableRef& t = ref(table);
    return makeLoader(own, t, listColumns(*own, t));
}

void OdbcDatabase::exec(const std::string& sql, const std::string& context)
{
    auto s = connection().statement();
    s->execDirect(sql, {}, context);
}

std::string OdbcDatabase::columnType(const FieldDef& f)
{
    Connection& c = connection();
    if (f.isCounter()) {
        if (c.isPostgres()) return f.type == type::BigInt ? "bigserial" : "serial";
        fail(ErrorCode::CounterNotAllowed, "The data source " + quote(c.dbmsName()) +
                                               " has no counter fields that Orvane can create; use a Long Integer field.");
    }
    // psqlODBC offers only the zoned timestamp for SQL_TYPE_TIMESTAMP.
    if (f.type == type::DateTime && c.isPostgres()) return "timestamp";
    std::vector<SQLSMALLINT> wanted;
    switch (f.type) {
    case type::Boolean: wanted = {SQL_BIT, SQL_SMALLINT}; break;
    case type::Byte:
    case type::Integer: wanted = {SQL_SMALLINT, SQL_INTEGER}; break;
    case type::Long: wanted = {SQL_INTEGER}; break;
    case type::BigInt: wanted = {SQL_BIGINT}; break;
    case type::Currency: wanted = {SQL_DECIMAL, SQL_NUMERIC}; break;
    case type::Single: wanted = {SQL_REAL, SQL_FLOAT, SQL_DOUBLE}; break;
    case type::Double: wanted = {SQL_DOUBLE, SQL_FLOAT}; break;
    case type::DateTime: wanted = {SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP}; break;
    case type::Text: wanted = {SQL_WVARCHAR, SQL_VARCHAR}; break;
    case type::Memo: wanted = {SQL_WLONGVARCHAR, SQL_LONGVARCHAR}; break;
    case type::Binary: wanted = {SQL_VARBINARY, SQL_LONGVARBINARY}; break;
    default:
        fail(ErrorCode::InvalidFieldType, "The field " + quote(f.name) + " has a type that a data source cannot store.");
    }
    for (SQLSMALLINT t : wanted) {
        auto s = c.statement();
        s->check(SQLGetTypeInfoW(s->handle(), t), "Reading the data source's types");
        if (!s->fetch("Reading the data source's types")) continue;
        std::string name = s->getText(1, "Reading the data source's types");
        std::string params = s->getText(6, "Reading the data source's types");
        s->closeCursor();
        if (name.empty()) continue;
        if (f.type == type::Text && !params.empty()) return name + "(" + std::to_string(std::max(f.size, 1)) + ")";
        if (f.type == type::Currency && !params.empty()) return name + "(19,4)";
        return name;
    }
    fail(ErrorCode::InvalidFieldType, "The data source " + quote(c.dbmsName()) + " offers no type for the field " +
                                          quote(f.name) + ".");
}

void OdbcDatabase::doCreateTable(const std::string& table, const std::vector<FieldDef>& fields)
{
    Connection& c = connection();
    std::string sql = "CREATE TABLE " + c.quoteName(table) + " (";
    for (std::size_t i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + c.quoteName(fields[i].name) + " " + columnType(fields[i]);
    if (c.isPostgres()) sql += ", " + c.quoteName(rowColumn) + " bigserial UNIQUE";
    exec(sql + ")", "Creating the table " + quote(table));
    tables_.reset();
}

void OdbcDatabase::doDeleteTable(const std::string& table)
{
    exec("DROP TABLE " + qualifiedName(connection(), ref(table)), "Deleting the table " + quote(table));
    tables_.reset();
}

void OdbcDatabase::doAddField(const std::string& table, const FieldDef& field)
{
    Connection& c = connection();
    exec("ALTER TABLE " + qualifiedName(c, ref(table)) + " ADD " + c.quoteName(field.name) + " " + columnType(field),
         "Adding the field " + quote(field.name) + " to " + quote(table));
}

void OdbcDatabase::doAddIndex(const std::string& table, const IndexDef& index)
{
    Connection& c = connection();
    std::string cols;
    for (const auto& f : index.fields)
        cols += (cols.empty() ? "" : ", ") + c.quoteName(f.name) + (f.descending && !index.primary ? " DESC" : "");
    const std::string context = "Adding the index " + quote(index.name) + " to " + quote(table);
    const std::string target = qualifiedName(c, ref(table));
    if (index.primary)
        exec("ALTER TABLE " + target + " ADD CONSTRAINT " + c.quoteName(index.name) + " PRIMARY KEY (" + cols + ")", context);
    else
        exec(std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + c.quoteName(index.name) + " ON " +
                 target + " (" + cols + ")",
             context);
}

void OdbcDatabase::doDeleteIndex(const std::string& table, const IndexDef& index)
{
    Connection& c = connection();
    const TableRef& t = ref(table);
    const std::string context = "Deleting the index " + quote(index.name) + " of " + quote(table);
    if (index.primary) {
        exec("ALTER TABLE " + qualifiedName(c, t) + " DROP CONSTRAINT " + c.quoteName(index.name), context);
        return;
    }
    std::string name = t.schema.empty() ? c.quoteName(index.name) : c.quoteName(t.schema) + "." + c.quoteName(index.name);
    try {
        exec("DROP INDEX " + name, context);
    } catch (const Error&) {
        // A unique index that a constraint made goes with its constraint.
        if (!c.isPostgres()) throw;
        exec("ALTER TABLE " + qualifiedName(c, t) + " DROP CONSTRAINT " + c.quoteName(index.name), context);
    }
}

} // namespace orvane::engine::odbc
