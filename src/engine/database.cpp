// The checks of the database contract, made once for every driver before
// its hooks run (see database.h).
#include "engine/database.h"

#include "engine/error.h"
#include "engine/names.h"
#include "engine/rowset.h"

namespace orvane::engine {

void Database::close()
{
    if (!open_) return;
    open_ = false;
    doClose();
}

std::string Database::closedText() const { return "The database " + quote(name()) + " has been closed."; }

std::string Database::readOnlyText(const std::string&) const
{
    std::string reason = readOnlyReason();
    return reason.empty() ? "The database " + quote(name()) + " is read-only." : reason;
}

std::string Database::noTableText(const std::string& table) const
{
    return "There is no table " + quote(table) + " in the database.";
}

std::string Database::tableExistsText(const std::string&, const std::string& stored) const
{
    return "A table named " + quote(stored) + " already exists.";
}

void Database::requireOpen() const
{
    if (!open_) fail(ErrorCode::DatabaseClosed, closedText());
}

void Database::requireWritable(const std::string& action) const
{
    requireOpen();
    if (readOnly()) fail(ErrorCode::ReadOnly, readOnlyText(action));
}

std::string Database::requireTable(const std::string& table)
{
    requireOpen();
    auto stored = doFindTable(table);
    if (!stored) fail(ErrorCode::TableNotFound, noTableText(table));
    return *stored;
}

void Database::refreshTables()
{
    requireOpen();
    doRefreshTables();
}

std::vector<TableInfo> Database::tables()
{
    requireOpen();
    return doTables();
}

void Database::createTable(const std::string& table, const std::vector<FieldDef>& fields)
{
    requireWritable("create the table " + quote(table));
    const NameRules& rules = description().names;
    checkName(table, "table", rules.table);
    for (const auto& f : fields) checkName(f.name, "field", rules.field);
    if (auto stored = doFindTable(table)) fail(ErrorCode::TableExists, tableExistsText(table, *stored));
    doCreateTable(table, fields);
}

void Database::deleteTable(const std::string& table)
{
    requireWritable("delete the table " + quote(table));
    doDeleteTable(requireTable(table));
}

std::vector<FieldDef> Database::fields(const std::string& table) { return doFields(requireTable(table)); }

std::vector<IndexDef> Database::indexes(const std::string& table) { return doIndexes(requireTable(table)); }

void Database::addField(const std::string& table, const FieldDef& field)
{
    requireWritable("add the field " + quote(field.name) + " to the table " + quote(table));
    checkName(field.name, "field", description().names.field);
    doAddField(requireTable(table), field);
}

void Database::addIndex(const std::string& table, const IndexDef& index)
{
    requireWritable("add the index " + quote(index.name) + " to the table " + quote(table));
    checkName(index.name, "index", description().names.index);
    std::string stored = requireTable(table);
    for (const auto& existing : doIndexes(stored))
        if (sameName(existing.name, index.name))
            fail(ErrorCode::IndexExists, "The table " + quote(stored) + " already has an index " +
                                             quote(existing.name) + ".");
    doAddIndex(stored, index);
}

void Database::deleteIndex(const std::string& table, const std::string& index)
{
    requireWritable("delete the index " + quote(index) + " of the table " + quote(table));
    std::string stored = requireTable(table);
    for (const auto& existing : doIndexes(stored))
        if (sameName(existing.name, index)) return doDeleteIndex(stored, existing);
    fail(ErrorCode::NoSuchIndex, "The table " + quote(stored) + " has no index " + quote(index) + ".");
}

std::vector<std::string> Database::rebuildIndexes(const std::string& table)
{
    requireWritable("rebuild the indexes of the table " + quote(table));
    return doRebuildIndexes(requireTable(table));
}

std::vector<std::string> Database::doRebuildIndexes(const std::string& table)
{
    fail(ErrorCode::NotSupported, "The indexes of the table " + quote(table) + " are kept by the database itself; "
                                  "there is nothing to rebuild.");
}

std::unique_ptr<RowSet> Database::openRows(const std::string& table) { return doOpenRows(requireTable(table)); }

std::unique_ptr<TableLoader> Database::openLoader(const std::string& table)
{
    requireWritable("load records into the table " + quote(table));
    return doOpenLoader(requireTable(table));
}

std::unique_ptr<TableLoader> Database::doOpenLoader(const std::string& table)
{
    fail(ErrorCode::NotSupported, "Records cannot be loaded in bulk into the table " + quote(table) + " of " +
                                      quote(name()) + ": this kind of database has no loader.");
}

std::vector<FieldDef> Database::valueFields(const std::string& table, const std::string& field)
{
    return doValueFields(requireTable(table), field);
}

std::unique_ptr<RowSet> Database::openValues(const std::string& table, const std::string& field)
{
    return doOpenValues(requireTable(table), field);
}

namespace {
[[noreturn]] void noValuesOfTheirOwn(const std::string& table, const std::string& field)
{
    fail(ErrorCode::NotSupported, "The field " + quote(field) + " of the table " + quote(table) +
                                      " holds one value a record; it has no values of its own to read.");
}
} // namespace

std::vector<FieldDef> Database::doValueFields(const std::string& table, const std::string& field)
{
    noValuesOfTheirOwn(table, field);
}

std::unique_ptr<RowSet> Database::doOpenValues(const std::string& table, const std::string& field)
{
    noValuesOfTheirOwn(table, field);
}

} // namespace orvane::engine
