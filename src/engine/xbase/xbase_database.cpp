// The catalogue and structure operations of an xBase directory.
#include "engine/xbase/xbase_database.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/names.h"
#include "engine/xbase/field_codec.h"
#include "engine/xbase/index_build.h"
#include "engine/xbase/table_files.h"
#include "engine/xbase/table_indexes.h"
#include "engine/xbase/xbase_description.h"
#include "engine/xbase/xbase_rowset.h"

namespace orvane::engine::xbase {

std::vector<std::pair<std::string, std::string>> scanDirectory(const std::string& directory)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& f : files::filesWithExtension(directory, ".dbf")) out.emplace_back(std::move(f.stem), std::move(f.path));
    return out;
}

XbaseDatabase::XbaseDatabase(std::string directory, TableOptions options, std::string readOnlyReason)
    : directory_(std::move(directory)), options_(options), readOnlyReason_(std::move(readOnlyReason))
{
    tables_ = scanDirectory(directory_);
}

XbaseDatabase::~XbaseDatabase() = default;

const DriverDescription& XbaseDatabase::description() const { return xbase::description(); }

std::string XbaseDatabase::connectString() const { return std::string(dialectName(options_.dialect)) + ";"; }

std::string XbaseDatabase::noTableText(const std::string& table) const
{
    return "There is no table " + quote(table) + " in the directory " + quote(directory_) + ".";
}

std::string XbaseDatabase::tableExistsText(const std::string& table, const std::string&) const
{
    return "The table " + quote(table) + " already exists.";
}

void XbaseDatabase::doRefreshTables() { tables_ = scanDirectory(directory_); }

std::vector<TableInfo> XbaseDatabase::doTables()
{
    std::vector<TableInfo> out;
    for (const auto& [name, path] : tables_) out.push_back(TableInfo{name, false});
    return out;
}

std::optional<std::pair<std::string, std::string>> XbaseDatabase::locate(const std::string& table)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::pair<std::string, std::string>* loose = nullptr;
        for (const auto& t : tables_) {
            if (t.first == table) return std::pair{t.second, t.first};
            if (!loose && sameName(t.first, table)) loose = &t;
        }
        if (loose) {
            struct stat st {};
            if (::stat(loose->second.c_str(), &st) == 0) return std::pair{loose->second, loose->first};
        }
        tables_ = scanDirectory(directory_);  // created or removed by another program
    }
    return std::nullopt;
}

std::pair<std::string, std::string> XbaseDatabase::find(const std::string& table)
{
    auto found = locate(table);
    if (!found) fail(ErrorCode::TableNotFound, noTableText(table));
    return *found;
}

std::optional<std::string> XbaseDatabase::doFindTable(const std::string& name)
{
    auto found = locate(name);
    if (!found) return std::nullopt;
    return found->second;
}

void XbaseDatabase::doCreateTable(const std::string& table, const std::vector<FieldDef>& fields)
{
    std::string dir = directory_.substr(0, directory_.size() - 1);
    // A new table is a dBase III file (version 0x03) of the database's dialect.
    createTableFiles(dir.empty() ? "/" : dir, table, fields, options_.dialect, defaultCodePage(options_, 0x03));
    tables_ = scanDirectory(directory_);
}

void XbaseDatabase::doDeleteTable(const std::string& table)
{
    auto [path, name] = find(table);
    deleteTableFiles(path, options_);
    tables_ = scanDirectory(directory_);
}

std::vector<FieldDef> XbaseDatabase::doFields(const std::string& table)
{
    auto [path, name] = find(table);
    files::FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) fail(ErrorCode::PermissionDenied, "The table file " + quote(path) + " cannot be read.");
    DbfHeader h = readTableHeader(fd.get(), path, options_);
    VersionInfo v = versionInfo(h.version);
    std::vector<FieldDef> out;
    for (const auto& d : h.fields)
        if (!d.system()) out.push_back(engineField(d, v));
    return out;
}

std::vector<IndexDef> XbaseDatabase::doIndexes(const std::string& table)
{
    auto [path, name] = find(table);
    files::FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) fail(ErrorCode::PermissionDenied, "The table file " + quote(path) + " cannot be read.");
    DbfHeader h = readTableHeader(fd.get(), path, options_);
    // Through the formats where they can read the files, from the headers elsewhere.
    TableIndexes set;
    TableIndexes::Options o;
    o.alias = name;
    o.checks = false;
    set.open(path, h, o, 0, {});
    return set.catalogue();
}

void XbaseDatabase::doAddField(const std::string& table, const FieldDef& field)
{
    auto [path, name] = find(table);
    addFieldToTable(path, name, options_, field);
}

void XbaseDatabase::doAddIndex(const std::string& table, const IndexDef& index)
{
    auto [path, name] = find(table);
    addIndexToTable(path, name, options_, index);
}

void XbaseDatabase::doDeleteIndex(const std::string& table, const IndexDef& index)
{
    auto [path, name] = find(table);
    deleteIndexFromTable(path, name, options_, index);
}

std::vector<std::string> XbaseDatabase::doRebuildIndexes(const std::string& table)
{
    auto [path, name] = find(table);
    return rebuildTableIndexes(path, name, options_);
}

RepairSummary XbaseDatabase::repairIndexes()
{
    RepairSummary s;
    for (const auto& [name, path] : scanDirectory(directory_)) {
        try {
            std::uint32_t records = 0;
            {
                XbaseTable t(path, name, options_);
                if (!t.indexes().stale()) continue;
                records = t.count();
            }
            std::vector<std::string> written = rebuildTableIndexes(path, name, options_);
            std::string list;
            for (const auto& f : written) list += (list.empty() ? "" : ", ") + files::fileName(f);
            s.notices.push_back("The indexes of the table " + quote(name) + " were rebuilt from its records (" + list + ").");
            s.rowsSaved += records;
            s.rebuilt = true;
        } catch (const Error& e) {
            s.notices.push_back("The indexes of the table " + quote(name) + " could not be rebuilt: " + e.what());
            s.rebuilt = true;
        }
    }
    return s;
}

std::unique_ptr<RowSet> XbaseDatabase::doOpenRows(const std::string& table)
{
    auto [path, name] = find(table);
    TableOptions o = options_;
    o.readOnly = options_.readOnly;
    return std::make_unique<XbaseRowSet>(std::make_unique<XbaseTable>(path, name, o));
}

} // namespace orvane::engine::xbase
