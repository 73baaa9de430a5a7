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

PxDatabase::~PxDatabase() = default;

void PxDatabase::close() { closed_ = true; }

void PxDatabase::requireOpen() const
{
    if (closed_) fail(ErrorCode::DatabaseClosed, "The database " + quote(directory_) + " has been closed.");
}

void PxDatabase::notYet(const std::string& what) const
{
    requireOpen();
    if (readOnly()) fail(ErrorCode::ReadOnly, options_.readOnlyReason);
    fail(ErrorCode::NotYetSupported, what + ": Orvane does not change Paradox tables yet.");
}

void PxDatabase::refreshTables()
{
    requireOpen();
    tables_ = scanTables(directory_);
}

std::vector<TableInfo> PxDatabase::tables()
{
    requireOpen();
    std::vector<TableInfo> out;
    for (const auto& [name, path] : tables_) out.push_back(TableInfo{name, false});
    return out;
}

std::pair<std::string, std::string> PxDatabase::find(const std::string& table)
{
    requireOpen();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::pair<std::string, std::string>* loose = nullptr;
        for (const auto& t : tables_) {
            if (t.first == table) return {t.second, t.first};
            if (!loose && sameName(t.first, table)) loose = &t;
        }
        if (loose) {
            struct stat st {};
            if (::stat(loose->second.c_str(), &st) == 0) return {loose->second, loose->first};
        }
        tables_ = scanTables(directory_);  // created or removed by another program
    }
    fail(ErrorCode::TableNotFound, "There is no table " + quote(table) + " in the directory " + quote(directory_) + ".");
}

void PxDatabase::requireWritable() const
{
    requireOpen();
    if (readOnly()) fail(ErrorCode::ReadOnly, options_.readOnlyReason);
}

void PxDatabase::createTable(const std::string& table, const std::vector<FieldDef>& fields)
{
    requireWritable();
    tables_ = scanTables(directory_);
    for (const auto& t : tables_)
        if (sameName(t.first, table)) fail(ErrorCode::TableExists, "The table " + quote(table) + " already exists.");
    createTableFile(directory_, table, fields, PxCodePage::get(options_.defaultCodePage));
    tables_ = scanTables(directory_);
}

void PxDatabase::deleteTable(const std::string& table)
{
    requireWritable();
    auto [path, name] = find(table);
    if (auto holder = lockHolder(path); !holder.empty())
        fail(ErrorCode::FileInUse, "The table " + quote(name) + " cannot be deleted: " + holder + ".");
    deleteTableFiles(path);
    tables_ = scanTables(directory_);
}

std::vector<FieldDef> PxDatabase::fields(const std::string& table)
{
    auto [path, name] = find(table);
    return PxTable(path, name, options_).fields();
}

std::vector<IndexDef> PxDatabase::indexes(const std::string& table)
{
    auto [path, name] = find(table);
    PxTable t(path, name, options_);
    return readIndexCatalogue(path, t.header(), t.codePage());
}

void PxDatabase::addField(const std::string& table, const FieldDef& field)
{
    requireWritable();
    auto [path, name] = find(table);
    PxTable t(path, name, options_);
    addFieldToTable(t, field);
}

void PxDatabase::addIndex(const std::string& table, const IndexDef& index)
{
    requireWritable();
    auto [path, name] = find(table);
    if (!index.primary) {
        notYet("The secondary index " + quote(index.name) + " cannot be added");
    }
    PxTable t(path, name, options_);
    std::string px = siblingFile(path, ".PX");
    if (px.empty()) px = path.substr(0, path.size() - 3) + ".PX";
    makeKeyed(t, index, px);
}

void PxDatabase::deleteIndex(const std::string& table, const std::string& index)
{
    requireWritable();
    auto [path, name] = find(table);
    for (const auto& d : indexes(table)) {
        if (!sameName(d.name, index)) continue;
        if (d.primary) {
            PxTable t(path, name, options_);
            makeUnkeyed(t, siblingFile(path, ".PX"));
            return;
        }
        notYet("The secondary index " + quote(index) + " cannot be deleted");
    }
    fail(ErrorCode::NoSuchIndex, "The table " + quote(table) + " has no index " + quote(index) + ".");
}

std::unique_ptr<RowSet> PxDatabase::openRows(const std::string& table)
{
    auto [path, name] = find(table);
    return std::make_unique<PxRowSet>(std::make_unique<PxTable>(path, name, options_));
}

} // namespace orvane::engine::paradox
