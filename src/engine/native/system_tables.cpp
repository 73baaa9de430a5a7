// Reading and writing the MSys tables.
#include "engine/native/system_tables.h"

#include "engine/names.h"
#include "engine/native/sqlite_connection.h"

namespace orvane::engine::native {

// Keeps Orvane's own records beside SQLite's schema, in four tables whose rows are found by
// property, table, field or index name. The key columns are declared COLLATE NOCASE, so lookups
// ignore case, and the writers use INSERT OR REPLACE, so recording the same name twice leaves one
// row. The readers and the forget functions ask tableExists first, because a file may lack these
// tables; a reader then gives an empty result. Of the writers only writeCounter makes its table
// when it is missing; the others need it to exist already.
void ensureSystemTables(Connection& c)
{
    c.exec("CREATE TABLE IF NOT EXISTS MSysInfo (Property VARCHAR(64) COLLATE NOCASE PRIMARY KEY, "
           "Value TEXT COLLATE NOCASE);"
           "CREATE TABLE IF NOT EXISTS MSysFields (TableName VARCHAR(64) COLLATE NOCASE NOT NULL, "
           "FieldName VARCHAR(64) COLLATE NOCASE NOT NULL, TypeCode SMALLINT NOT NULL, Size SMALLINT NOT NULL, "
           "Attributes INTEGER NOT NULL, PRIMARY KEY (TableName, FieldName));"
           "CREATE TABLE IF NOT EXISTS MSysIndexes (TableName VARCHAR(64) COLLATE NOCASE NOT NULL, "
           "IndexName VARCHAR(64) COLLATE NOCASE NOT NULL, IsPrimary BOOLEAN NOT NULL, "
           "PRIMARY KEY (TableName, IndexName));");
    ensureCountersTable(c);
}

// Kept apart from ensureSystemTables so that writeCounter can add this one table to a file without
// making the other three.
void ensureCountersTable(Connection& c)
{
    c.exec("CREATE TABLE IF NOT EXISTS MSysCounters (TableName VARCHAR(64) COLLATE NOCASE NOT NULL, "
           "FieldName VARCHAR(64) COLLATE NOCASE NOT NULL, NextValue INTEGER NOT NULL, "
           "PRIMARY KEY (TableName, FieldName));");
}

bool tableExists(Connection& c, const std::string& name)
{
    // The name column of sqlite_schema compares by bytes unless told otherwise, so the collation
    // is spelled out: "msysinfo" finds MSysInfo. The type test leaves out views and indexes.
    Statement& s = c.cached("SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE");
    // The cached statement outlives this call. Left without a reset after a row, SQLite would hold
    // its read open and refuse new bindings at the next use.
    ResetGuard g(s);
    s.bindText(1, name);
    return s.step();
}

void writeInfo(Connection& c, const std::string& property, const std::string& value)
{
    Statement s(c, "INSERT OR REPLACE INTO MSysInfo (Property, Value) VALUES (?1, ?2)");
    s.bindText(1, property);
    s.bindText(2, value);
    s.run();
}

std::string readInfo(Connection& c, const std::string& property)
{
    if (!tableExists(c, infoTable)) return {};
    Statement s(c, "SELECT Value FROM MSysInfo WHERE Property=?1");
    s.bindText(1, property);
    // A property that is missing and one stored as empty text give the same result.
    return s.step() ? s.columnText(0) : std::string();
}

// The scale is not recorded. For a Decimal field, readFields takes it back from the declared
// column type.
void recordField(Connection& c, const std::string& table, const FieldDef& f)
{
    Statement s(c, "INSERT OR REPLACE INTO MSysFields (TableName, FieldName, TypeCode, Size, Attributes) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bindText(1, table);
    s.bindText(2, f.name);
    s.bindInt(3, f.type);
    s.bindInt(4, f.size);
    s.bindInt(5, f.attributes);
    s.run();
}

void recordPrimaryIndex(Connection& c, const std::string& table, const std::string& index)
{
    // The key is table plus index, so marking a second index does not replace the first one's row;
    // forgetIndex removes it.
    Statement s(c, "INSERT OR REPLACE INTO MSysIndexes (TableName, IndexName, IsPrimary) VALUES (?1, ?2, 1)");
    s.bindText(1, table);
    s.bindText(2, index);
    s.run();
}

void forgetTable(Connection& c, const std::string& table)
{
    // SQL cannot take a table name as a parameter, so it is joined into the text, but only from
    // these three constants. Testing TableName alone also removes the row-id mark, whose field
    // name is empty.
    for (const char* t : {fieldsTable, indexesTable, countersTable}) {
        if (!tableExists(c, t)) continue;
        Statement s(c, std::string("DELETE FROM ") + t + " WHERE TableName=?1");
        s.bindText(1, table);
        s.run();
    }
}

void forgetIndex(Connection& c, const std::string& table, const std::string& index)
{
    if (!tableExists(c, indexesTable)) return;
    Statement s(c, "DELETE FROM MSysIndexes WHERE TableName=?1 AND IndexName=?2");
    s.bindText(1, table);
    s.bindText(2, index);
    s.run();
}

// An absent table and an absent row both give nullopt, so a caller need not know which it was.
std::optional<std::int64_t> readCounter(Connection& c, const std::string& table, const std::string& field)
{
    if (!tableExists(c, countersTable)) return std::nullopt;
    Statement& s = c.cached("SELECT NextValue FROM MSysCounters WHERE TableName=?1 AND FieldName=?2");
    ResetGuard g(s);
    s.bindText(1, table);
    s.bindText(2, field);
    if (!s.step()) return std::nullopt;
    return s.columnInt(0);
}

void writeCounter(Connection& c, const std::string& table, const std::string& field, std::int64_t next)
{
    // This has to come first, since SQLite cannot prepare an INSERT into a table that does not
    // exist.
    if (!tableExists(c, countersTable)) ensureCountersTable(c);
    Statement& s = c.cached("INSERT OR REPLACE INTO MSysCounters (TableName, FieldName, NextValue) VALUES (?1, ?2, ?3)");
    ResetGuard g(s);
    s.bindText(1, table);
    s.bindText(2, field);
    s.bindInt(3, next);
    s.run();
}

void forgetCounter(Connection& c, const std::string& table, const std::string& field)
{
    if (!tableExists(c, countersTable)) return;
    Statement& s = c.cached("DELETE FROM MSysCounters WHERE TableName=?1 AND FieldName=?2");
    ResetGuard g(s);
    s.bindText(1, table);
    s.bindText(2, field);
    s.run();
}

std::map<std::string, FieldDef> recordedFields(Connection& c, const std::string& table)
{
    std::map<std::string, FieldDef> out;
    if (!tableExists(c, fieldsTable)) return out;
    Statement s(c, "SELECT FieldName, TypeCode, Size, Attributes FROM MSysFields WHERE TableName=?1");
    s.bindText(1, table);
    while (s.step()) {
        FieldDef f;
        f.name = s.columnText(0);
        f.type = static_cast<int>(s.columnInt(1));
        f.size = static_cast<int>(s.columnInt(2));
        f.attributes = static_cast<int>(s.columnInt(3));
        // The key is in upper case so that readFields finds the record even if the schema spells
        // the column differently.
        out[upperAscii(f.name)] = f;
    }
    return out;
}

std::set<std::string> recordedPrimaryIndexes(Connection& c, const std::string& table)
{
    std::set<std::string> out;
    if (!tableExists(c, indexesTable)) return out;
    Statement s(c, "SELECT IndexName FROM MSysIndexes WHERE TableName=?1 AND IsPrimary");
    s.bindText(1, table);
    while (s.step()) out.insert(upperAscii(s.columnText(0)));
    return out;
}

} // namespace orvane::engine::native
