// Reading the catalogue through the ODBC catalogue functions. Pattern
// arguments are escaped, so a name with '_' or '%' matches only itself.
#include "engine/odbc/odbc_catalog.h"

#include <algorithm>
#include <map>

#include "engine/names.h"

namespace orvane::engine::odbc {
namespace {

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (auto& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

bool isSystemSchema(std::string_view schema)
{
    std::string s = lowerAscii(schema);
    return s == "pg_catalog" || s == "information_schema" || s.rfind("pg_toast", 0) == 0 || s == "sys";
}

// A pattern argument, or null for "every schema" when there is none.
struct Arg {
    WideText text;
    bool null = false;
    SQLWCHAR* ptr() { return null ? nullptr : text.data(); }
    SQLSMALLINT len() const { return null ? 0 : static_cast<SQLSMALLINT>(text.size()); }
};

Arg arg(const Connection& c, const std::string& s, bool nullIfEmpty)
{
    if (s.empty() && nullIfEmpty) return {{}, true};
    return {toWide(c.exactPattern(s)), false};
}

Arg plain(const std::string& s, bool nullIfEmpty)
{
    if (s.empty() && nullIfEmpty) return {{}, true};
    return {toWide(s), false};
}

} // namespace

std::string qualifiedName(const Connection& c, const TableRef& t)
{
    return t.schema.empty() ? c.quoteName(t.name) : c.quoteName(t.schema) + "." + c.quoteName(t.name);
}

FieldDef mapColumn(std::string name, SQLSMALLINT sqlType, std::string_view typeName, long long size, int digits)
{
    FieldDef f;
    f.name = std::move(name);
    std::string tn = lowerAscii(typeName);
    auto textOf = [&](long long n) {
        if (n > 0 && n <= 255) {
            f.type = type::Text;
            f.size = static_cast<int>(n);
        } else {
            f.type = type::Memo;
        }
    };
    if (tn == "bool" || tn == "boolean") sqlType = SQL_BIT;  // some drivers report booleans as text
    switch (sqlType) {
    case SQL_BIT: f.type = type::Boolean; break;
    case SQL_TINYINT:
    case SQL_SMALLINT: f.type = type::Integer; break;
    case SQL_INTEGER: f.type = type::Long; break;
    case SQL_BIGINT: f.type = type::BigInt; break;
    case SQL_NUMERIC:
    case SQL_DECIMAL: f.type = (digits <= 4 && size > 0 && size <= 19) ? type::Currency : type::Double; break;
    case SQL_REAL: f.type = type::Single; break;
    case SQL_FLOAT:
    case SQL_DOUBLE: f.type = type::Double; break;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR: textOf(size); break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: f.type = type::Memo; break;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: f.type = type::DateTime; break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: f.type = type::Binary; break;
    case SQL_GUID: f.type = type::Text; f.size = 38; break;
    default: f.type = type::Memo; break;  // read as the server's text of the value
    }
    if (f.type != type::Text) f.size = type::fixedSize(f.type);
    return f;
}

std::vector<TableRef> listTables(const Connection& c)
{
    auto s = c.statement();
    WideText types = toWide("TABLE,VIEW,SYSTEM TABLE,SYSTEM VIEW");
    s->check(SQLTablesW(s->handle(), nullptr, 0, nullptr, 0, nullptr, 0, types.data(), static_cast<SQLSMALLINT>(types.size())),
             "Reading the tables of the data source");
    std::vector<TableRef> out;
    while (s->fetch("Reading the tables of the data source")) {
        TableRef t;
        t.schema = s->getText(2, "Reading the tables");
        t.name = s->getText(3, "Reading the tables");
        std::string kind = s->getText(4, "Reading the tables");
        t.view = kind.find("VIEW") != std::string::npos;
        t.system = kind.rfind("SYSTEM", 0) == 0 || isSystemSchema(t.schema);
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<Column> listColumns(const Connection& c, const TableRef& t)
{
    const std::string context = "Reading the fields of " + quote(t.name);
    auto s = c.statement();
    Arg schema = arg(c, t.schema, true);
    Arg table = arg(c, t.name, false);
    s->check(SQLColumnsW(s->handle(), nullptr, 0, schema.ptr(), schema.len(), table.ptr(), table.len(), nullptr, 0), context);
    std::vector<Column> out;
    while (s->fetch(context)) {
        std::string schemaName = s->getText(2, context);  // columns are read in order: some drivers need it
        if (s->getText(3, context) != t.name || schemaName != t.schema) continue;
        Column col;
        std::string name = s->getText(4, context);
        col.sqlType = static_cast<SQLSMALLINT>(s->getInteger(5, context));
        col.typeName = s->getText(6, context);
        col.size = static_cast<SQLULEN>(s->getInteger(7, context));
        col.digits = static_cast<SQLSMALLINT>(s->getInteger(9, context));
        col.nullable = s->getInteger(11, context, SQL_NULLABLE) != SQL_NO_NULLS;
        std::string def = lowerAscii(s->getText(13, context));
        col.def = mapColumn(std::move(name), col.sqlType, col.typeName, static_cast<long long>(col.size), col.digits);
        std::string tn = lowerAscii(col.typeName);
        bool generated = def.rfind("nextval(", 0) == 0 || tn.find("serial") != std::string::npos ||
                         tn.find("identity") != std::string::npos || tn.find("autoincrement") != std::string::npos;
        if (generated && (col.def.type == type::Long || col.def.type == type::Integer)) {
            col.def.type = type::Long;
            col.def.size = 4;
            col.def.attributes |= attr::Counter;
        } else if (generated && col.def.type == type::BigInt) {
            col.def.attributes |= attr::Counter;  // bigserial: a counter of the whole 64-bit range
        }
        col.hidden = col.def.name == rowColumn && col.def.isCounter();
        out.push_back(std::move(col));
    }
    return out;
}

std::vector<IndexDef> listIndexes(const Connection& c, const TableRef& t)
{
    const std::string context = "Reading the indexes of " + quote(t.name);
    Arg schema = plain(t.schema, true);
    Arg table = plain(t.name, false);
    // Primary key columns in key order, and its name.
    std::string pkName;
    std::vector<std::pair<int, std::string>> pkCols;
    {
        auto s = c.statement();
        s->check(SQLPrimaryKeysW(s->handle(), nullptr, 0, schema.ptr(), schema.len(), table.ptr(), table.len()), context);
        while (s->fetch(context)) {
            std::string col = s->getText(4, context);
            int seq = static_cast<int>(s->getInteger(5, context));
            pkName = s->getText(6, context);
            pkCols.emplace_back(seq, col);
        }
        std::sort(pkCols.begin(), pkCols.end());
    }
    std::map<std::string, IndexDef> byName;
    std::map<std::string, std::vector<std::pair<int, IndexField>>> parts;
    {
        auto s = c.statement();
        s->check(SQLStatisticsW(s->handle(), nullptr, 0, schema.ptr(), schema.len(), table.ptr(), table.len(), SQL_INDEX_ALL,
                                SQL_QUICK),
                 context);
        while (s->fetch(context)) {
            bool unique = s->getInteger(4, context, 1) == 0;
            std::string name = s->getText(6, context);
            if (s->getInteger(7, context) == SQL_TABLE_STAT || name.empty()) continue;
            IndexDef& d = byName[name];
            d.name = name;
            d.unique = unique;
            int pos = static_cast<int>(s->getInteger(8, context));
            IndexField f{s->getText(9, context), s->getText(10, context) == "D"};
            if (f.name.empty()) continue;  // an index on an expression: no field to name
            parts[name].emplace_back(pos, f);
        }
    }
    std::vector<IndexDef> out;
    for (auto& [name, d] : byName) {
        auto& p = parts[name];
        if (p.empty()) continue;
        std::sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [pos, f] : p) d.fields.push_back(f);
        if (!pkCols.empty() && d.unique && d.fields.size() == pkCols.size()) {
            bool same = name == pkName;
            if (!same && pkName.empty()) {
                same = true;
                for (std::size_t i = 0; i < pkCols.size(); ++i) same = same && d.fields[i].name == pkCols[i].second;
            }
            d.primary = same;
        }
        out.push_back(d);
    }
    bool havePrimary = std::any_of(out.begin(), out.end(), [](const IndexDef& d) { return d.primary; });
    if (!pkCols.empty() && !havePrimary) {
        IndexDef d;
        d.name = pkName.empty() ? "PrimaryKey" : pkName;
        d.unique = d.primary = true;
        for (auto& [seq, col] : pkCols) d.fields.push_back({col, false});
        out.push_back(d);
    }
    std::stable_sort(out.begin(), out.end(), [](const IndexDef& a, const IndexDef& b) {
        if (a.primary != b.primary) return a.primary;
        return nameLess(a.name, b.name);
    });
    return out;
}

} // namespace orvane::engine::odbc
