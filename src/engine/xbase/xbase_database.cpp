// The catalogue and structure operations of an xBase directory.
#include "engine/xbase/xbase_database.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/xbase/field_codec.h"
#include "engine/xbase/index_catalogue.h"
#include "engine/xbase/table_files.h"
#include "engine/xbase/xbase_rowset.h"

namespace orvane::engine::xbase {

std::vector<std::pair<std::string, std::string>> scanDirectory(const std::string& directory)
{
    std::vector<std::pair<std::string, std::string>> out;
    DIR* dp = ::opendir(directory.c_str());
    if (!dp)
        fail(ErrorCode::PermissionDenied, "The directory " + quote(directory) + " cannot be read.");
    while (dirent* e = ::readdir(dp)) {
        std::string file = e->d_name;
        if (file.size() <= 4 || file[0] == '.') continue;
        if (!sameName(file.substr(file.size() - 4), ".dbf")) continue;
        struct stat st {};
        std::string path = directory + file;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.emplace_back(file.substr(0, file.size() - 4), path);
    }
    ::closedir(dp);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return nameLess(a.first, b.first); });
    return out;
}

XbaseDatabase::XbaseDatabase(std::string directory, TableOptions options, std::string readOnlyReason)
    : directory_(std::move(directory)), options_(options), readOnlyReason_(std::move(readOnlyReason))
{
    tables_ = scanDirectory(directory_);
}

XbaseDatabase::~XbaseDatabase() = default;

void XbaseDatabase::close() { closed_ = true; }

std::string XbaseDatabase::connectString() const { return std::string(dialectName(options_.dialect)) + ";"; }

void XbaseDatabase::requireOpen() const
{
    if (closed_) fail(ErrorCode::DatabaseClosed, "The database " + quote(directory_) + " has been closed.");
}

void XbaseDatabase::requireWritable() const
{
    requireOpen();
    if (readOnly()) fail(ErrorCode::ReadOnly, readOnlyReason_);
}

void XbaseDatabase::refreshTables()
{
    requireOpen();
    tables_ = scanDirectory(directory_);
}

std::vector<TableInfo> XbaseDatabase::tables()
{
    requireOpen();
    std::vector<TableInfo> out;
    for (const auto& [name, path] : tables_) out.push_back(TableInfo{name, false});
    return out;
}

std::pair<std::string, std::string> XbaseDatabase::find(const std::string& table)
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
        tables_ = scanDirectory(directory_);  // created or removed by another program
    }
    fail(ErrorCode::TableNotFound, "There is no table " + quote(table) + " in the directory " + quote(directory_) + ".");
}

void XbaseDatabase::createTable(const std::string& table, const std::vector<FieldDef>& fields)
{
    requireWritable();
    checkName(table, "table");
    if (table.find('/') != std::string::npos)
        fail(ErrorCode::InvalidName, "The table name " + quote(table) + " contains '/', which file names cannot hold.");
    tables_ = scanDirectory(directory_);
    for (const auto& t : tables_)
        if (sameName(t.first, table)) fail(ErrorCode::TableExists, "The table " + quote(table) + " already exists.");
    int codePage = isFoxPro(options_.dialect) ? options_.foxProCodePage : options_.dBaseCodePage;
    std::string dir = directory_.substr(0, directory_.size() - 1);
    createTableFiles(dir.empty() ? "/" : dir, table, fields, options_.dialect, codePage);
    tables_ = scanDirectory(directory_);
}

void XbaseDatabase::deleteTable(const std::string& table)
{
    requireWritable();
    auto [path, name] = find(table);
    deleteTableFiles(path, options_);
    tables_ = scanDirectory(directory_);
}

std::vector<FieldDef> XbaseDatabase::fields(const std::string& table)
{
    auto [path, name] = find(table);
    files::FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) fail(ErrorCode::PermissionDenied, "The table file " + quote(path) + " cannot be read.");
    DbfHeader h = readDbfHeader(fd.get(), path, isFoxPro(options_.dialect) ? options_.foxProCodePage : options_.dBaseCodePage);
    VersionInfo v = versionInfo(h.version);
    std::vector<FieldDef> out;
    for (const auto& d : h.fields)
        if (!d.system()) out.push_back(engineField(d, v));
    return out;
}

std::vector<IndexDef> XbaseDatabase::indexes(const std::string& table)
{
    auto [path, name] = find(table);
    files::FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) fail(ErrorCode::PermissionDenied, "The table file " + quote(path) + " cannot be read.");
    DbfHeader h = readDbfHeader(fd.get(), path, options_.dBaseCodePage);
    return readIndexCatalogue(path, h).tags;
}

void XbaseDatabase::addField(const std::string& table, const FieldDef& field)
{
    requireWritable();
    auto [path, name] = find(table);
    addFieldToTable(path, name, options_, field);
}

void XbaseDatabase::addIndex(const std::string& table, const IndexDef& index)
{
    requireOpen();
    auto [path, name] = find(table);
    fail(ErrorCode::NotYetSupported, "The index " + quote(index.name) + " cannot be added: Orvane cannot create index "
                                     "files for xBase tables yet.");
}

void XbaseDatabase::deleteIndex(const std::string& table, const std::string& index)
{
    auto tags = indexes(table);
    for (const auto& t : tags)
        if (sameName(t.name, index))
            fail(ErrorCode::NotYetSupported, "The index " + quote(index) + " cannot be deleted: Orvane cannot change "
                                             "the index files of xBase tables yet.");
    fail(ErrorCode::NoSuchIndex, "The table " + quote(table) + " has no index " + quote(index) + ".");
}

std::unique_ptr<RowSet> XbaseDatabase::openRows(const std::string& table)
{
    auto [path, name] = find(table);
    TableOptions o = options_;
    o.readOnly = options_.readOnly;
    return std::make_unique<XbaseRowSet>(std::make_unique<XbaseTable>(path, name, o));
}

} // namespace orvane::engine::xbase
