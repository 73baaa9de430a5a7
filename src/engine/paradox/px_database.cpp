// The catalogue of a Paradox directory.
#include "engine/paradox/px_database.h"

#include <sys/stat.h>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/paradox/px_directory.h"
#include "engine/paradox/px_header.h"
#include "engine/paradox/px_index_catalogue.h"
#include "engine/paradox/px_locks.h"
#include "engine/paradox/px_rowset.h"
#include "engine/paradox/px_table_files.h"

namespace orvane::engine::paradox {

PxDatabase::PxDatabase(std::string directory, TableOptions options)
    : directory_(std::move(directory)), options_(std::move(options))
{
    tables_ = scanTables(directory_);
}

PxDatabase::~PxDatabase() { close(); }

namespace {

constexpr FormatDescription formats[] = {
    {"Paradox 3.X", "Paradox 3.X", "Paradox 3.X tables", Location::Directory, "DB is the directory of the tables."},
};

} // namespace

const DriverDescription& description()
{
    // Tables are files named by the table; 3.x field names have at most 25
    // characters. Secondary indexes are on one field of a keyed table.
    static const DriverDescription d{
        .name = "paradox",
        .formats = formats,
        .can = {.write = true, .createTables = true, .addFields = true, .addIndexes = true, .primaryKeys = true},
        .names = {.table = {.forbidden = "/", .forbiddenNote = "file names"},
                  .field = {.maxLength = 25, .lengthNote = "Paradox 3.X field names have at most 25 characters"},
                  .index = {}},
    };
    return d;
}

const DriverDescription& PxDatabase::description() const { return paradox::description(); }

std::string PxDatabase::closedText() const { return "The database " + quote(directory_) + " has been closed."; }

std::string PxDatabase::readOnlyText(const std::string&) const { return options_.readOnlyReason; }

std::string PxDatabase::noTableText(const std::string& table) const
{
    return "There is no table " + quote(table) + " in the directory " + quote(directory_) + ".";
}

void PxDatabase::doRefreshTables() { tables_ = scanTables(directory_); }

std::vector<TableInfo> PxDatabase::doTables()
{
    std::vector<TableInfo> out;
    for (const auto& [name, path] : tables_) out.push_back(TableInfo{name, false});
    return out;
}

std::optional<std::string> PxDatabase::doFindTable(const std::string& name)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::pair<std::string, std::string>* loose = nullptr;
        for (const auto& t : tables_) {
            if (t.first == name) return t.first;
            if (!loose && sameName(t.first, name)) loose = &t;
        }
        if (loose) {
            struct stat st {};
            if (::stat(loose->second.c_str(), &st) == 0) return loose->first;
        }
        tables_ = scanTables(directory_);  // created or removed by another program
    }
    return std::nullopt;
}

std::pair<std::string, std::string> PxDatabase::find(const std::string& table)
{
    for (const auto& t : tables_)
        if (t.first == table) return {t.second, t.first};
    if (auto stored = doFindTable(table))
        for (const auto& t : tables_)
            if (t.first == *stored) return {t.second, t.first};
    fail(ErrorCode::TableNotFound, noTableText(table));
}

void PxDatabase::doCreateTable(const std::string& table, const std::vector<FieldDef>& fields)
{
    createTableFile(directory_, table, fields, PxCodePage::get(options_.defaultCodePage));
    tables_ = scanTables(directory_);
}

void PxDatabase::doDeleteTable(const std::string& table)
{
    auto [path, name] = find(table);
    if (auto holder = lockHolder(path); !holder.empty())
        fail(ErrorCode::FileInUse, "The table " + quote(name) + " cannot be deleted: " + holder + ".");
    deleteTableFiles(path);
    tables_ = scanTables(directory_);
}

std::vector<FieldDef> PxDatabase::doFields(const std::string& table)
{
    auto [path, name] = find(table);
    return PxTable(path, name, options_).fields();
}

std::vector<IndexDef> PxDatabase::doIndexes(const std::string& table)
{
    auto [path, name] = find(table);
    PxTable t(path, name, options_);
    return readIndexCatalogue(path, t.header(), t.codePage());
}

void PxDatabase::doAddField(const std::string& table, const FieldDef& field)
{
    auto [path, name] = find(table);
    addFieldToTable(path, name, options_, field);
}

void PxDatabase::doAddIndex(const std::string& table, const IndexDef& index)
{
    auto [path, name] = find(table);
    if (index.primary) makeKeyed(path, name, options_, index);
    else addSecondaryIndex(path, name, options_, index);
}

void PxDatabase::doDeleteIndex(const std::string& table, const IndexDef& index)
{
    auto [path, name] = find(table);
    if (!index.primary) {
        deleteSecondaryIndex(path, name, index.name);
        return;
    }
    makeUnkeyed(path, name, options_);
}

void PxDatabase::deleteSecondaryIndex(const std::string& path, const std::string& table, const std::string& index)
{
    if (!options_.readOnlyReason.empty()) fail(ErrorCode::ReadOnly, options_.readOnlyReason);
    if (auto holder = lockHolder(path); !holder.empty())
        fail(ErrorCode::FileInUse, "The index " + quote(index) + " of " + quote(table) + " cannot be deleted: " + holder + ".");
    PxTable t(path, table, options_);
    for (const auto& x : readSecondaryIndexes(path, t.header(), t.codePage()))
        if (sameName(x.def.name, index)) return deleteSecondaryIndexFiles(path, x.path);
    fail(ErrorCode::NoSuchIndex, "The table " + quote(table) + " has no index " + quote(index) + ".");
}

std::unique_ptr<RowSet> PxDatabase::doOpenRows(const std::string& table)
{
    auto [path, name] = find(table);
    return std::make_unique<PxRowSet>(std::make_unique<PxTable>(path, name, options_));
}

} // namespace orvane::engine::paradox
