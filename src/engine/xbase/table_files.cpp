// Creating, restructuring and deleting xBase tables. New files are written
// under a temporary name, flushed, and only then given their real name, so a
// failure or a crash never leaves a half-written table under a table's name.
#include "engine/xbase/table_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/files/file_io.h"
#include "engine/files/new_file.h"
#include "engine/names.h"
#include "engine/open_files.h"
#include "engine/xbase/code_page.h"
#include "engine/xbase/field_codec.h"
#include "engine/xbase/index_catalogue.h"

namespace orvane::engine::xbase {
namespace {

using files::findFileNoCase;
using files::TempFile;
using files::writeNewFile;

int maxFields(Dialect d) { return d == Dialect::DBase3 ? 128 : 255; }
std::uint32_t maxRecordLength(Dialect d) { return isFoxPro(d) ? 65500 : 4000; }

struct Layout {
    std::vector<FieldDescriptor> fields;
    std::uint32_t recordLength = 1;
    bool memo = false;
};

Layout layoutOf(const std::vector<FieldDef>& defs, Dialect dialect, std::set<std::string>& names, int existing,
                std::uint32_t startLength)
{
    Layout l;
    l.recordLength = startLength;
    if (existing + static_cast<int>(defs.size()) > maxFields(dialect))
        fail(ErrorCode::TooManyFields, std::string(dialectName(dialect)) + " tables hold at most " +
                                           std::to_string(maxFields(dialect)) + " fields.");
    for (const auto& def : defs) {
        std::string stored = storedFieldName(def.name);
        if (!names.insert(stored).second)
            fail(ErrorCode::FieldDefinedTwice, "The field name " + quote(def.name) + " is used twice (field names are stored in upper case).");
        FieldDescriptor d = storedField(def, dialect);
        d.name = stored;
        d.offset = static_cast<int>(l.recordLength);
        l.recordLength += static_cast<std::uint32_t>(d.length);
        if (d.type == 'M' || d.type == 'G' || d.type == 'B') l.memo = true;
        l.fields.push_back(std::move(d));
    }
    if (l.recordLength > maxRecordLength(dialect))
        fail(ErrorCode::InvalidSize, "The record would be " + std::to_string(l.recordLength) + " bytes long; " +
                                         std::string(dialectName(dialect)) + " records hold at most " +
                                         std::to_string(maxRecordLength(dialect)) + " bytes.");
    return l;
}

std::vector<std::uint8_t> asciiName(const std::string& s) { return {s.begin(), s.end()}; }

std::string memoExtension(MemoKind k) { return k == MemoKind::Fpt ? ".fpt" : ".dbt"; }

// The dialect that an existing table's version byte belongs to.
Dialect tableDialect(std::uint8_t version, Dialect fallback)
{
    switch (version) {
    case 0x83: return Dialect::DBase3;
    case 0x8B: return Dialect::DBase4;
    case 0xF5: return isFoxPro(fallback) ? fallback : Dialect::FoxPro25;
    default: return fallback;
    }
}

} // namespace

void createTableFiles(const std::string& dir, const std::string& stem, const std::vector<FieldDef>& fields,
                      Dialect dialect, int codePage)
{
    if (fields.empty()) fail(ErrorCode::NoFields, "The table " + quote(stem) + " needs at least one field.");
    std::set<std::string> names;
    Layout l = layoutOf(fields, dialect, names, 0, 1);
    DbfHeader h;
    h.version = l.memo ? versionWithMemo(dialect) : 0x03;
    h.recordCount = 0;
    h.recordLength = l.recordLength;
    h.languageDriver = languageDriverOfCodePage(codePage);
    h.fields = l.fields;
    std::vector<std::vector<std::uint8_t>> raw;
    for (const auto& f : h.fields) raw.push_back(asciiName(f.name));
    auto bytes = buildDbfHeader(h, raw);
    bytes.push_back(0x1A);
    std::string dbf = dir + "/" + stem + ".dbf";
    std::string memoPath;
    if (l.memo) {
        MemoKind kind = memoKindOfDialect(dialect);
        memoPath = dir + "/" + stem + memoExtension(kind);
        writeNewFile(memoPath, MemoFile::emptyFile(kind, stem), ErrorCode::TargetExists,
                     "The memo file " + quote(memoPath) + " already exists; remove it or choose another table name.");
    }
    try {
        writeNewFile(dbf, bytes, ErrorCode::TableExists, "The table " + quote(stem) + " already exists.");
    } catch (...) {
        if (!memoPath.empty()) ::unlink(memoPath.c_str());
        throw;
    }
}

namespace {

// Whether `fd` is still the file at `path` (a rewrite renames a new file over it).
bool stillAtPath(int fd, const std::string& path)
{
    struct stat mine {}, now {};
    if (::fstat(fd, &mine) != 0 || ::stat(path.c_str(), &now) != 0) return false;
    return mine.st_ino == now.st_ino && mine.st_dev == now.st_dev;
}

// How often a change that found its table replaced opens it again: each
// retry follows another writer's completed rewrite, so only a table rewritten
// without pause by others runs out of them.
constexpr int rewriteAttempts = 50;

std::string replacedText(const std::string& path)
{
    return "The table file " + quote(path) + " was rewritten by other programs again and again while Orvane "
           "waited to change it; try again.";
}

// Adds the field to an open table, or returns false, writing nothing, when
// the file was replaced between opening it and taking its lock.
bool addFieldToOpenTable(XbaseTable& table, const FieldDef& field, Dialect databaseDialect)
{
    if (table.readOnly()) fail(ErrorCode::ReadOnly, table.readOnlyReason());
    const DbfHeader& old = table.header();
    Dialect dialect = tableDialect(old.version, databaseDialect);
    std::set<std::string> names;
    for (const auto& f : old.fields) names.insert(upperAscii(f.name));
    files::FileLock lock(table.fd(), table.path(), true);
    if (!stillAtPath(table.fd(), table.path())) return false;
    std::uint32_t count = table.refreshCount();
    Layout l = layoutOf({field}, dialect, names, static_cast<int>(old.fields.size()), old.recordLength);
    const FieldDescriptor& added = l.fields.front();
    bool needsMemo = added.type == 'M' || added.type == 'G' || added.type == 'B';
    MemoKind memoKind = table.memo() ? table.memo()->kind() : memoKindOfDialect(dialect);
    if (added.type == 'B' && memoKind == MemoKind::Dbt3)
        fail(ErrorCode::InvalidFieldType, "The field " + quote(field.name) + " cannot be added: the table " +
                                              quote(table.name()) + " keeps its memos as dBase III does, without binary fields.");

    // The new header: the old descriptors byte for byte, then the new one.
    std::vector<std::uint8_t> oldHeader(old.headerLength);
    files::readAt(table.fd(), table.path(), oldHeader.data(), oldHeader.size(), 0);
    std::size_t descriptors = 32 + 32 * old.fields.size();
    std::vector<std::uint8_t> header(oldHeader.begin(), oldHeader.begin() + static_cast<std::ptrdiff_t>(descriptors));
    DbfHeader one;
    one.version = old.version;
    one.fields = {added};
    one.recordLength = l.recordLength;
    auto single = buildDbfHeader(one, {asciiName(added.name)});
    header.insert(header.end(), single.begin() + 32, single.begin() + 64);
    header.push_back(0x0D);
    if (needsMemo && old.version == 0x03) header[0] = versionWithMemo(dialect);
    putUpdateStamp(&header[1], count);
    putLe16(&header[8], static_cast<std::uint32_t>(header.size()));
    putLe16(&header[10], l.recordLength);

    if (needsMemo && !table.memo()) {
        std::string memoPath = files::parentDir(table.path()) + "/" + files::fileStem(table.path()) + memoExtension(memoKind);
        if (findFileNoCase(files::parentDir(table.path()), files::fileStem(table.path()) + memoExtension(memoKind)).empty())
            writeNewFile(memoPath, MemoFile::emptyFile(memoKind, files::fileStem(table.path())), ErrorCode::TargetExists,
                         "The memo file " + quote(memoPath) + " already exists.");
    }
    TempFile tmp(table.path());
    tmp.copyModeOf(table.fd());  // the rewritten table keeps the old file's permissions
    files::writeAt(tmp.fd(), tmp.name(), header.data(), header.size(), 0);
    std::vector<std::uint8_t> raw, chunk;
    std::uint64_t at = header.size();
    const std::size_t newLength = l.recordLength;
    for (std::uint32_t n = 1; n <= count; ++n) {
        if (!table.readRaw(n, raw))
            fail(ErrorCode::DatabaseDamaged, "The table " + quote(table.name()) + " could not be read to the end.");
        raw.resize(newLength, ' ');
        chunk.insert(chunk.end(), raw.begin(), raw.end());
        if (chunk.size() >= 1 << 20 || n == count) {
            files::writeAt(tmp.fd(), tmp.name(), chunk.data(), chunk.size(), at);
            at += chunk.size();
            chunk.clear();
        }
    }
    std::uint8_t eof = 0x1A;
    files::writeAt(tmp.fd(), tmp.name(), &eof, 1, at);
    tmp.flush();
    tmp.replace(table.path());
    return true;
}

} // namespace

void addFieldToTable(const std::string& path, const std::string& name, const TableOptions& options,
                     const FieldDef& field)
{
    for (int attempt = 0; attempt < rewriteAttempts; ++attempt) {
        XbaseTable table(path, name, options);
        if (addFieldToOpenTable(table, field, options.dialect)) return;
    }
    fail(ErrorCode::FileInUse, replacedText(path));
}

void deleteTableFiles(const std::string& dbfPath, const TableOptions&)
{
    if (OpenFileClaim::isOpen(dbfPath))
        fail(ErrorCode::FileInUse, "The table file " + quote(dbfPath) + " is open; close its windows before deleting it.");
    std::string dir = files::parentDir(dbfPath), stem = files::fileStem(dbfPath);
    std::vector<std::string> companions;
    // Held until the files are gone, on the file that is the table then.
    files::FileHandle fd;
    std::unique_ptr<files::FileLock> lock;
    for (int attempt = 0;; ++attempt) {
        if (attempt == rewriteAttempts) fail(ErrorCode::FileInUse, replacedText(dbfPath));
        lock.reset();
        fd = files::FileHandle(::open(dbfPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) break;  // unlink below says why
        // A shared lock is enough: writers lock exclusively, so it waits for them and keeps them out.
        lock = std::make_unique<files::FileLock>(fd.get(), dbfPath, false);
        if (stillAtPath(fd.get(), dbfPath)) break;
    }
    if (fd.valid()) {
        try {
            DbfHeader h = readDbfHeader(fd.get(), dbfPath, 437);
            companions = readIndexCatalogue(dbfPath, h).files;
        } catch (const Error&) {
            // A damaged table is still deleted; its index files are found by name below.
        }
    }
    for (const char* ext : {".dbt", ".fpt", ".mdx", ".cdx", ".idx", ".inf", ".index-pending"})
        if (std::string p = findFileNoCase(dir, stem + ext); !p.empty()) companions.push_back(p);
    if (::unlink(dbfPath.c_str()) != 0)
        fail(errno == EACCES || errno == EPERM ? ErrorCode::PermissionDenied : ErrorCode::IoError,
             "Could not delete " + quote(dbfPath) + ": " + std::strerror(errno) + ".");
    std::set<std::string> done;
    for (const auto& p : companions)
        if (done.insert(p).second) ::unlink(p.c_str());
}

} // namespace orvane::engine::xbase
