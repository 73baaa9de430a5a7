// Reading tables, fields and indexes from SQLite's schema and the MSys tables.
#include "engine/native/table_catalog.h"

#include <algorithm>
#include <map>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/native/sqlite_connection.h"
#include "engine/native/system_tables.h"
#include "engine/native/type_map.h"
#include "engine/value.h"

namespace orvane::engine::native {

std::string sqlIndexName(const std::string& table, const std::string& index) { return table + "." + index; }

std::vector<TableInfo> listTables(Connection& c)
{
    std::vector<TableInfo> out;
    // An underscore is a wildcard in LIKE, so it is escaped; otherwise a user table named
    // "sqliteXdata" would be left out too.
    Statement s(c, "SELECT name FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    while (s.step("Reading the list of tables")) {
        TableInfo t;
        t.name = s.columnText(0);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "msysinfo" is a system table, "MyMSys" is not.
        t.system = upperAscii(t.name).rfind("MSYS", 0) == 0;
        out.push_back(std::move(t));
    }
    std::sort(out.begin(), out.end(), [](const TableInfo& a, const TableInfo& b) { return nameLess(a.name, b.name); });
    return out;
}

std::optional<std::string> findTable(Connection& c, const std::string& name)
{
    Statement& s = c.cached("SELECT name FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE "
                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    ResetGuard g(s);
    s.bindText(1, name);
    if (!s.step()) return std::nullopt;
    return s.columnText(0);
}

std::string requireTable(Connection& c, const std::string& name)
{
    auto t = findTable(c, name);
    if (!t) fail(ErrorCode::TableNotFound, "There is no table " + quote(name) + " in the database.");
    return *t;
}

std::vector<FieldDef> readFields(Connection& c, const std::string& table)
{
    auto recorded = recordedFields(c, table);
    std::vector<FieldDef> out;
    Statement s(c, "SELECT name, type FROM pragma_table_info(?1)");
    s.bindText(1, table);
    while (s.step("Reading the fields of " + quote(table))) {
        FieldDef f;
        f.name = s.columnText(0);
        // The record wins because a declared type says less: a counter and a plain Long are both
        // INTEGER. A column without a record, or with a type code that is not valid, is judged by
        // its declared type.
        auto it = recorded.find(upperAscii(f.name));
        if (it != recorded.end() && type::valid(it->second.type)) {
            f.type = it->second.type;
            f.size = it->second.size;
            f.attributes = it->second.attributes;
            if (f.type == type::Decimal) f.scale = mapDeclaredType(s.columnText(1)).scale;  // kept in the declared type
        } else {
            MappedType m = mapDeclaredType(s.columnText(1));
            f.type = m.type;
            f.size = m.size;
            f.scale = m.scale;
        }
        out.push_back(std::move(f));
    }
    return out;
}

namespace {

struct ListedIndex {
    std::string name;
    bool unique = false;
    std::string origin;
};

// Where each index stands in the schema, which is the order they were made in.
std::map<std::string, std::int64_t> schemaOrder(Connection& c, const std::string& table)
{
    std::map<std::string, std::int64_t> order;
    Statement s(c, "SELECT name, rowid FROM sqlite_schema WHERE type='index' AND tbl_name=?1");
    s.bindText(1, table);
    while (s.step()) order[s.columnText(0)] = s.columnInt(1);
    return order;
}

// The name shown for an index: Orvane's own without the table prefix.
std::string shownName(const std::string& table, const ListedIndex& li)
{
    if (li.origin == "pk") return "PrimaryKey";
    std::string prefix = table + ".";
    // For the table Orders, "orders.ByDate" is shown as ByDate. The name must be longer than the
    // prefix, so an index called just "Orders." keeps its name instead of becoming empty.
    if (li.name.size() > prefix.size() && sameName(li.name.substr(0, prefix.size()), prefix))
        return li.name.substr(prefix.size());
    return li.name;
}

// Tells whether the key is a single INTEGER column, which SQLite stores as the rowid itself
// without a separate index. The declared type must be exactly that word in any case; INT or BIGINT
// does not count. The column argument is overwritten even when the answer is false, so use it only
// after true.
bool isRowidAlias(Connection& c, const std::string& table, std::string& column)
{
    Statement s(c, "SELECT name, type FROM pragma_table_info(?1) WHERE pk > 0");
    s.bindText(1, table);
    int n = 0;
    std::string decl;
    while (s.step()) {
        ++n;
        column = s.columnText(0);
        decl = upperAscii(s.columnText(1));
    }
    return n == 1 && decl == "INTEGER";
}

bool withoutRowid(Connection& c, const std::string& table)
{
    Statement s(c, "SELECT wr FROM pragma_table_list(?1)");
    s.bindText(1, table);
    return s.step() && s.columnInt(0) != 0;
}

} // namespace

// The order of the result matters: the rowid key comes first, then the others as they were made,
// and readLayout takes the first one marked primary.
std::vector<IndexInfo> readIndexes(Connection& c, const std::string& table, const std::vector<FieldDef>& fields)
{
    std::vector<ListedIndex> listed;
    {
        Statement s(c, "SELECT name, \"unique\", origin FROM pragma_index_list(?1)");
        s.bindText(1, table);
        while (s.step("Reading the indexes of " + quote(table)))
            listed.push_back({s.columnText(0), s.columnInt(1) != 0, s.columnText(2)});
    }
    auto order = schemaOrder(c, table);
    // Sorts by place in the schema. An index not found there gets -1 and goes first, and the
    // stable sort leaves equal ones in the order SQLite listed them.
    std::stable_sort(listed.begin(), listed.end(), [&](const ListedIndex& a, const ListedIndex& b) {
        auto ia = order.find(a.name), ib = order.find(b.name);
        std::int64_t ra = ia == order.end() ? -1 : ia->second, rb = ib == order.end() ? -1 : ib->second;
        return ra < rb;
    });
    auto primaries = recordedPrimaryIndexes(c, table);

    std::vector<IndexInfo> out;
    std::string aliasColumn;
    // The rowid test comes first because in a WITHOUT ROWID table an INTEGER key is an ordinary
    // key, which SQLite lists with the other indexes.
    if (!withoutRowid(c, table) && isRowidAlias(c, table, aliasColumn)) {
        IndexInfo pk;
        pk.def.name = "PrimaryKey";
        pk.def.fields = {IndexField{aliasColumn, false}};
        pk.def.unique = pk.def.primary = true;
        pk.origin = "rowid";
        // One empty entry for the one field: readLayout uses the same position in fields and
        // collations, so both must have the same length.
        pk.collations = {""};
        out.push_back(std::move(pk));
    }
    for (const auto& li : listed) {
        IndexInfo info;
        info.sqlName = li.name;
        info.origin = li.origin;
        info.def.name = shownName(table, li);
        info.def.unique = li.unique;
        // recordedPrimaryIndexes holds shown names in upper case, so the lookup uses def.name and
        // not the name in SQLite's schema.
        info.def.primary = li.origin == "pk" || primaries.count(upperAscii(info.def.name)) > 0;
        bool expression = false;
        // The key filter drops the extra columns, such as the rowid, that SQLite lists after the
        // indexed ones.
        Statement x(c, "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?1) WHERE key");
        x.bindText(1, li.name);
        while (x.step()) {
            if (x.columnInt(0) < 0) {
                expression = true;  // an index over an expression: no field to show
                break;
            }
            std::string col = x.columnText(1);
            for (const auto& f : fields)
                if (sameName(f.name, col)) col = f.name;
            info.def.fields.push_back(IndexField{col, x.columnInt(2) != 0});
            std::string coll = x.columnText(3);
            info.collations.push_back(upperAscii(coll) == "BINARY" ? std::string() : coll);
        }
        // The whole index is dropped. Otherwise one over a field and an expression would look like
        // an index on the field alone.
        if (expression || info.def.fields.empty()) continue;
        out.push_back(std::move(info));
    }
    return out;
}

namespace {

// A collation name cannot be a bound parameter in SQL, so only ASCII letters, digits and
// underscores are let through to a key.
bool collationUsable(const std::string& coll)
{
    if (coll.empty()) return false;
    return std::all_of(coll.begin(), coll.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
}

} // namespace

TableLayout readLayout(Connection& c, const std::string& name)
{
    TableLayout t;
    // From here on the stored spelling is used, not the caller's: schemaOrder compares tbl_name
    // exactly and would find nothing under another case.
    t.name = requireTable(c, name);
    t.fields = readFields(c, t.name);
    t.indexes = readIndexes(c, t.name, t.fields);
    t.withoutRowid = withoutRowid(c, t.name);
    if (!t.withoutRowid) {
        // A column named like one of these hides that way to the rowid, so the first free name is
        // taken. With fields rowid and oid the result is _rowid_; with all three taken it stays
        // empty.
        for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
            bool taken = std::any_of(t.fields.begin(), t.fields.end(),
                                     [&](const FieldDef& f) { return sameName(f.name, candidate); });
            if (!taken) {
                t.rowid = candidate;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < t.indexes.size(); ++i)
        if (t.indexes[i].def.primary && t.primary < 0) t.primary = static_cast<int>(i);

    // A rowid primary key adds no columns here, because the rowid appended below already is that
    // key.
    if (t.primary >= 0 && t.indexes[static_cast<std::size_t>(t.primary)].origin != "rowid") {
        const IndexInfo& pk = t.indexes[static_cast<std::size_t>(t.primary)];
        for (std::size_t i = 0; i < pk.def.fields.size(); ++i) {
            KeyColumn k;
            k.sql = quoteId(pk.def.fields[i].name);
            k.descending = pk.def.fields[i].descending;
            if (collationUsable(pk.collations[i])) k.collation = pk.collations[i];
            t.key.push_back(std::move(k));
        }
    }
    // Ending with the rowid gives records with equal key values a fixed order among themselves.
    if (!t.rowid.empty()) t.key.push_back(KeyColumn{t.rowid, false, {}});
    return t;
}

TableLayout sortedLayout(TableLayout t, const std::string& field, bool descending)
{
    auto f = std::find_if(t.fields.begin(), t.fields.end(), [&](const FieldDef& d) { return sameName(d.name, field); });
    if (f == t.fields.end()) fail(ErrorCode::FieldNotFound, "There is no field " + quote(field) + " in " + quote(t.name) + ".");
    // Without a rowid, records with the same value in the sort field could not be told apart by
    // the key.
    if (t.rowid.empty())
        fail(ErrorCode::NotSupported, "The records of " + quote(t.name) + " cannot be sorted: the table has no row id.");
    KeyColumn k{quoteId(f->name), descending, {}};
    // Takes the collation of the first index that starts with this field and has a usable one, so
    // that SQLite can walk that index instead of sorting.
    for (const IndexInfo& i : t.indexes)
        if (!i.def.fields.empty() && sameName(i.def.fields.front().name, f->name) && collationUsable(i.collations.front())) {
            k.collation = i.collations.front();
            break;
        }
    // The rowid ascends even when the field descends, so equal values stay in rowid order either
    // way.
    t.key = {k, KeyColumn{t.rowid, false, {}}};
    t.keyIsPrimary = false;
    return t;
}

} // namespace orvane::engine::native
