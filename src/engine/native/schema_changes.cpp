// Creating and deleting tables, adding fields and indexes. Database has
// checked the database is writable, the names and that the table is there.
#include "engine/native/schema_changes.h"

#include <sqlite3.h>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/native/sqlite_connection.h"
#include "engine/native/system_tables.h"
#include "engine/native/table_catalog.h"
#include "engine/native/type_map.h"
#include "engine/value.h"

namespace orvane::engine::native {
namespace {

// Builds SQL for structural changes and keeps the system tables in step with it. Each public
// change opens a WriteTransaction, alters the SQLite schema, updates the matching records through
// helpers such as recordField or forgetIndex, and commits last, so an Error thrown anywhere before
// that rolls back both halves together. Additions and index deletion look up the current layout
// inside the transaction, after the write lock is held. The ordering helpers turn a layout's key
// into ORDER BY text, which addField also uses to number existing records.
bool isOrvaneSystemTable(const std::string& table)
{
    return sameName(table, infoTable) || sameName(table, fieldsTable) || sameName(table, indexesTable) ||
           sameName(table, countersTable);
}

// The direction is an exclusive-or of the key's own order and the reading order: a descending key
// read backwards comes out as ASC, an ascending one as DESC.
std::string keyTerm(const KeyColumn& k, bool reversed)
{
    std::string s = k.sql;
    if (!k.collation.empty()) s += " COLLATE " + k.collation;
    s += (k.descending != reversed) ? " DESC" : " ASC";
    return s;
}

} // namespace

// Reversing flips each term, not just the first, so the result is the exact mirror of the forward
// order. The text starts with a space so it can be appended to a query, and it is empty when the
// layout has no key.
std::string orderByText(const TableLayout& t, bool reversed)
{
    std::string s;
    for (const auto& k : t.key) {
        s += s.empty() ? " ORDER BY " : ", ";
        s += keyTerm(k, reversed);
    }
    return s;
}

void createTable(Connection& c, const std::string& table, const std::vector<FieldDef>& fields)
{
    if (fields.empty())
        fail(ErrorCode::NoFields, "The table " + quote(table) + " cannot be created without a field.");
    if (fields.size() > static_cast<std::size_t>(maxFieldsPerTable))
        fail(ErrorCode::TooManyFields, "The table " + quote(table) + " would have " + std::to_string(fields.size()) +
                                           " fields; a table holds at most 255.");
    // Names are compared after normaliseField, and the normalised definitions are what both the
    // CREATE TABLE text and the recorded fields use, so the two cannot differ.
    std::vector<FieldDef> normal;
    for (const auto& f : fields) {
        FieldDef n = normaliseField(f);
        for (const auto& earlier : normal)
            if (sameName(earlier.name, n.name))
                fail(ErrorCode::FieldDefinedTwice, "The field " + quote(n.name) + " is defined twice in the table " +
                                                       quote(table) + ".");
        normal.push_back(std::move(n));
    }
    // The existence check comes after this line because the transaction holds the write lock: no
    // other connection can create the same table between the check and CREATE TABLE.
    WriteTransaction tx(c);
    if (auto existing = findTable(c, table))
        fail(ErrorCode::TableExists, "A table named " + quote(*existing) + " already exists.");
    std::string sql = "CREATE TABLE " + quoteId(table) + " (";
    for (std::size_t i = 0; i < normal.size(); ++i) {
        if (i) sql += ", ";
        sql += quoteId(normal[i].name) + " " + declaredType(normal[i]);
    }
    sql += ")";
    // Must come before the recordField calls below, which need the system tables to write to.
    ensureSystemTables(c);
    Statement(c, sql).run("Creating the table " + quote(table));
    for (const auto& f : normal) recordField(c, table, f);
    tx.commit();
}

void deleteTable(Connection& c, const std::string& table)
{
    // From here on the name as stored is used, not the caller's spelling, so the SQL, the messages
    // and forgetTable agree on one name.
    std::string stored = requireTable(c, table);
    if (isOrvaneSystemTable(stored))
        fail(ErrorCode::InvalidArgument, "The system table " + quote(stored) + " is part of the database and cannot be deleted.");
    WriteTransaction tx(c);
    Statement(c, "DROP TABLE " + quoteId(stored)).run("Deleting the table " + quote(stored));
    forgetTable(c, stored);
    tx.commit();
}

void addField(Connection& c, const std::string& table, const FieldDef& field)
{
    FieldDef f = normaliseField(field);
    WriteTransaction tx(c);
    // This layout is a snapshot from before ALTER TABLE: its key, primary index and field list do
    // not include the new field, which the numbering below relies on.
    TableLayout t = readLayout(c, table);
    if (t.fields.size() >= static_cast<std::size_t>(maxFieldsPerTable))
        fail(ErrorCode::TooManyFields, "The table " + quote(t.name) + " already has 255 fields, the most a table holds.");
    for (const auto& existing : t.fields)
        if (sameName(existing.name, f.name))
            fail(ErrorCode::FieldDefinedTwice, "The table " + quote(t.name) + " already has a field " +
                                                   quote(existing.name) + ".");
    std::string context = "Adding the field " + quote(f.name) + " to " + quote(t.name);
    Statement(c, "ALTER TABLE " + quoteId(t.name) + " ADD COLUMN " + quoteId(f.name) + " " + declaredType(f)).run(context);
    ensureSystemTables(c);
    recordField(c, t.name, f);
    // Without a key there is no order to number by, so the step is skipped.
    if (f.isCounter() && !t.key.empty()) {
        // Existing records are numbered 1, 2, 3 ... in the order a row set shows them.
        std::string joinCols, match;
        // A WITHOUT ROWID table has no rowid to find a record by, so its primary key columns do
        // it. For a key of A and B, joinCols becomes "A" AS k0, "B" AS k1, and match becomes
        // "T"."A" = n.k0 AND "T"."B" = n.k1. The trailing comma is wanted, since row_number()
        // follows in the SELECT list. This branch needs t.primary to be a valid position in
        // t.indexes.
        if (t.withoutRowid) {
            const IndexInfo& pk = t.indexes[static_cast<std::size_t>(t.primary)];
            for (std::size_t i = 0; i < pk.def.fields.size(); ++i) {
                std::string col = quoteId(pk.def.fields[i].name);
                std::string alias = "k" + std::to_string(i);
                joinCols += col + " AS " + alias + ", ";
                if (!match.empty()) match += " AND ";
                match += quoteId(t.name) + "." + col + " = n." + alias;
            }
        } else {
            joinCols = t.rowid + " AS k0, ";
            match = quoteId(t.name) + "." + t.rowid + " = n.k0";
        }
        std::string over = orderByText(t, false);
        // The subquery pairs each record's identity with its position, and the outer UPDATE writes
        // that position back to the matching record. substr(1) drops the leading space of
        // orderByText, which is there because the key is known not to be empty.
        Statement(c, "UPDATE " + quoteId(t.name) + " SET " + quoteId(f.name) + " = n.rn FROM (SELECT " + joinCols +
                         "row_number() OVER (" + over.substr(1) + ") AS rn FROM " + quoteId(t.name) + ") AS n WHERE " +
                         match)
            .run(context);
    }
    tx.commit();
}

void addIndex(Connection& c, const std::string& table, const IndexDef& index)
{
    WriteTransaction tx(c);
    TableLayout t = readLayout(c, table);
    for (const auto& existing : t.indexes)
        if (sameName(existing.def.name, index.name))
            fail(ErrorCode::IndexExists, "The table " + quote(t.name) + " already has an index " +
                                             quote(existing.def.name) + ".");
    // A negative t.primary means the table has no primary index.
    if (index.primary && t.primary >= 0)
        fail(ErrorCode::PrimaryKeyExists, "The table " + quote(t.name) + " already has a primary index, " +
                                              quote(t.indexes[static_cast<std::size_t>(t.primary)].def.name) + ".");
    if (t.indexes.size() >= static_cast<std::size_t>(maxIndexesPerTable))
        fail(ErrorCode::TooManyIndexes, "The table " + quote(t.name) + " already has 32 indexes, the most a table holds.");
    if (index.fields.empty())
        fail(ErrorCode::InvalidArgument, "The index " + quote(index.name) + " names no field.");
    if (index.fields.size() > static_cast<std::size_t>(maxFieldsPerIndex))
        fail(ErrorCode::TooManyIndexFields, "The index " + quote(index.name) + " has " +
                                                std::to_string(index.fields.size()) +
                                                " fields; an index holds at most 10.");
    // Three lists grow together, one entry per index field: the column terms for CREATE INDEX, the
    // null test for a primary index, and the names shown in error messages.
    std::string columns, nullTest, fieldList;
    for (std::size_t i = 0; i < index.fields.size(); ++i) {
        const IndexField& want = index.fields[i];
        const FieldDef* field = nullptr;
        for (const auto& f : t.fields)
            if (sameName(f.name, want.name)) field = &f;
        if (!field)
            fail(ErrorCode::FieldNotFound, "The table " + quote(t.name) + " has no field " + quote(want.name) +
                                               " for the index " + quote(index.name) + ".");
        if (field->type == type::Memo || (field->type == type::Binary && field->size <= 0))
            fail(ErrorCode::FieldNotIndexable, "The field " + quote(field->name) +
                                                   " cannot be indexed: Memo fields and Binary fields without a size "
                                                   "(OLE objects) hold no index.");
        // Only earlier positions are compared, which is enough to catch any pair once.
        for (std::size_t j = 0; j < i; ++j)
            if (sameName(index.fields[j].name, want.name))
                fail(ErrorCode::InvalidArgument, "The field " + quote(field->name) + " is named twice in the index " +
                                                     quote(index.name) + ".");
        if (i) {
            columns += ", ";
            nullTest += " OR ";
            fieldList += ", ";
        }
        columns += quoteId(field->name);
        // NOCASE makes the index ignore ASCII case, so in a unique index "abc" and "ABC" count as
        // the same value.
        if (field->type == type::Text) columns += " COLLATE NOCASE";
        columns += want.descending ? " DESC" : " ASC";
        nullTest += quoteId(field->name) + " IS NULL";
        fieldList += quote(field->name);
    }
    bool unique = index.unique || index.primary;
    // SQLite treats NULLs in a unique index as distinct from each other and would accept them, so
    // they are looked for first. The terms are joined by OR: with fields A and B, a record holding
    // 1 and NULL is enough to refuse. The block ends the query before the index is created.
    if (index.primary) {
        Statement nulls(c, "SELECT 1 FROM " + quoteId(t.name) + " WHERE " + nullTest + " LIMIT 1");
        if (nulls.step())
            fail(ErrorCode::NullInPrimaryKey, "The primary index " + quote(index.name) + " cannot be made: " +
                                                  fieldList + " is empty in some records of " + quote(t.name) + ".");
    }
    // SQLite index names are shared by the whole database, not kept per table, so the name is
    // built from both the table and the index.
    std::string sql = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                      quoteId(sqlIndexName(t.name, index.name)) + " ON " + quoteId(t.name) + " (" + columns + ")";
    try {
        Statement(c, sql).run("Creating the index " + quote(index.name));
    } catch (const Error&) {
        // raise() has stored the extended code, and the mask reduces it to the primary one:
        // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. The caught
        // Error carries only the general InvalidArgument for this, so it is replaced by one that
        // names the fields. Other failures, such as a lock, pass on unchanged.
        if ((c.lastFailure() & 0xff) == SQLITE_CONSTRAINT)
            fail(ErrorCode::DuplicateValue, "The index " + quote(index.name) + " cannot be made: " + fieldList +
                                                " hold the same values in more than one record of " + quote(t.name) + ".");
        throw;
    }
    // The SQL is the same for a unique and a primary index, so being primary has to be recorded
    // separately, in the same transaction.
    if (index.primary) {
        ensureSystemTables(c);
        recordPrimaryIndex(c, t.name, index.name);
    }
    tx.commit();
}

void deleteIndex(Connection& c, const std::string& table, const std::string& index)
{
    WriteTransaction tx(c);
    TableLayout t = readLayout(c, table);
    for (const auto& i : t.indexes) {
        if (!sameName(i.def.name, index)) continue;
        // Refused here, before any SQL runs, for an index that belongs to the table's definition
        // and has no DROP INDEX of its own.
        if (!i.droppable())
            fail(ErrorCode::NotSupported, "The index " + quote(i.def.name) + " is part of the definition of " +
                                              quote(t.name) + " and cannot be deleted.");
        Statement(c, "DROP INDEX " + quoteId(i.sqlName)).run("Deleting the index " + quote(i.def.name));
        forgetIndex(c, t.name, i.def.name);
        // Commits before leaving the loop; returning without it would make the destructor of tx
        // undo the drop.
        tx.commit();
        return;
    }
    // Reached only when no index matched; the transaction has changed nothing and is rolled back
    // as the Error leaves.
    fail(ErrorCode::NoSuchIndex, "The table " + quote(t.name) + " has no index " + quote(index) + ".");
}

} // namespace orvane::engine::native
