// Creating, rewriting and deleting Paradox table files.
#include "engine/paradox/px_table_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/error.h"
#include "engine/files/new_file.h"
#include "engine/names.h"
#include "engine/paradox/px_bytes.h"
#include "engine/paradox/px_directory.h"
#include "engine/paradox/px_primary_index.h"
#include "engine/paradox/px_secondary_index.h"
#include "engine/paradox/px_table.h"
#include "engine/value_rules.h"

namespace orvane::engine::paradox {
namespace {

constexpr int newHeaderSize = 2048;
constexpr int maxRecordSize = 4000;  // the limit of Paradox 3.x for unkeyed tables
constexpr std::size_t maxFieldName = 25;

PxField storedField(const FieldDef& d)
{
    PxField f;
    if (d.isCounter())
        fail(ErrorCode::CounterNotAllowed, "The field " + quote(d.name) + " cannot be a counter: Paradox 3.x tables "
                                           "have no autoincrementing fields.");
    auto refuse = [&](const std::string& why) {
        fail(ErrorCode::InvalidFieldType, "The field " + quote(d.name) + " cannot be stored in a Paradox 3.x table: " + why);
    };
    switch (d.type) {
    case type::Text:
        if (d.size < 1 || d.size > 255)
            fail(ErrorCode::InvalidSize, "The text field " + quote(d.name) + " must hold 1 to 255 characters.");
        f.type = ftype::Alpha;
        f.size = d.size;
        break;
    case type::Single:
    case type::Double: f.type = ftype::Number; f.size = 8; break;
    case type::Currency: f.type = ftype::Money; f.size = 8; break;
    case type::Byte:
    case type::Integer: f.type = ftype::Short; f.size = 2; break;
    case type::DateTime: f.type = ftype::Date; f.size = 4; break;
    case type::Long: refuse("the format has no long integers; a Number (Double) field holds them exactly."); break;
    case type::Boolean: refuse("the format has no yes/no fields; use a one-character text field."); break;
    case type::Memo: refuse("memo fields came with Paradox 4.0; a text field holds up to 255 characters."); break;
    case type::Binary:
    case type::FixedBinary: refuse("the format has no binary fields."); break;
    default: refuse("type " + std::to_string(d.type) + " is not a field type of the format."); break;
    }
    return f;
}

[[noreturn]] void ioFailure(const std::string& what, const std::string& path)
{
    fail(errno == EACCES || errno == EPERM || errno == EROFS ? ErrorCode::PermissionDenied : ErrorCode::IoError,
         "Could not " + what + " " + quote(path) + ": " + std::strerror(errno) + ".");
}

bool tableFileExtension(const std::string& ext)
{
    if (ext == ".DB" || ext == ".PX" || ext == ".MB" || ext == ".VAL") return true;
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (ext.size() == 4 && (ext[1] == 'X' || ext[1] == 'Y'))
        return ext[2] == 'G' ? (ext[3] >= '0' && ext[3] <= '9') : hex(ext[2]) && hex(ext[3]);
    return false;
}

} // namespace

std::vector<PxField> layoutOf(const std::vector<FieldDef>& fields, const PxCodePage& page)
{
    if (fields.empty()) fail(ErrorCode::NoFields, "A table needs at least one field.");
    if (fields.size() > 255) fail(ErrorCode::TooManyFields, "A Paradox table has at most 255 fields.");
    std::vector<PxField> out;
    std::set<std::string> names;
    int offset = 0;
    for (const auto& d : fields) {
        checkName(d.name, "field");
        std::string stored = page.encode(d.name, "the field name " + quote(d.name));
        if (textLength(d.name) > maxFieldName)
            fail(ErrorCode::InvalidName, "The field name " + quote(d.name) + " is longer than the 25 characters of a "
                                         "Paradox field name.");
        if (!names.insert(upperAscii(d.name)).second)
            fail(ErrorCode::FieldDefinedTwice, "The field " + quote(d.name) + " is defined twice.");
        PxField f = storedField(d);
        f.name = stored;
        f.offset = offset;
        offset += f.size;
        out.push_back(f);
    }
    if (offset > maxRecordSize)
        fail(ErrorCode::InvalidSize, "The records would take " + std::to_string(offset) + " bytes; a Paradox 3.x "
                                     "record holds at most 4,000.");
    return out;
}

int blockSizeFor(int recordSize) { return recordSize + 6 <= 2048 ? 2048 : 4096; }

std::vector<std::uint8_t> buildHeader(const std::vector<PxField>& fields, std::uint8_t fileType, int keyFields,
                                      int blockSize, const std::string& fileName, const HeaderCounts& counts)
{
    std::vector<std::uint8_t> h(newHeaderSize, 0);
    int recordSize = 0;
    for (const auto& f : fields) recordSize += f.size;
    putLe16(h.data() + 0x00, static_cast<std::uint32_t>(recordSize));
    putLe16(h.data() + 0x02, newHeaderSize);
    h[0x04] = fileType;
    h[0x05] = static_cast<std::uint8_t>(blockSize / 1024);
    putLe32(h.data() + 0x06, counts.records);
    putLe16(h.data() + 0x0A, static_cast<std::uint32_t>(counts.blocks));
    putLe16(h.data() + 0x0C, static_cast<std::uint32_t>(counts.blocks));
    putLe16(h.data() + 0x0E, counts.blocks > 0 ? 1 : 0);
    putLe16(h.data() + 0x10, static_cast<std::uint32_t>(counts.blocks));
    putLe16(h.data() + 0x21, static_cast<std::uint32_t>(fields.size()));
    putLe16(h.data() + 0x23, static_cast<std::uint32_t>(keyFields));
    h[0x29] = 0;     // sort order: ASCII
    h[0x2D] = 1;     // change counts
    h[0x2E] = 1;
    h[0x39] = 0x04;  // file version 3.5
    putLe16(h.data() + 0x3A, static_cast<std::uint32_t>(counts.blocks));
    h[0x3E] = 0x1F;  // as every sample file has it
    h[0x3F] = 0x0F;
    std::size_t at = 0x58;
    for (const auto& f : fields) {
        h[at++] = f.type;
        h[at++] = static_cast<std::uint8_t>(f.type == ftype::Bcd ? f.decimals : f.size);
    }
    at += 4 + 4 * fields.size();  // the table name pointer and the field name pointers (run-time only)
    std::memcpy(h.data() + at, fileName.data(), std::min<std::size_t>(fileName.size(), 78));
    at += 79;
    for (const auto& f : fields) {
        if (at + f.name.size() + 1 > h.size()) fail(ErrorCode::InvalidSize, "The field names do not fit in a Paradox header.");
        std::memcpy(h.data() + at, f.name.data(), f.name.size());
        at += f.name.size() + 1;
    }
    return h;
}

void createTableFile(const std::string& directory, const std::string& table, const std::vector<FieldDef>& fields,
                     const PxCodePage& page)
{
    checkName(table, "table");
    if (table.find('/') != std::string::npos || table.find('\0') != std::string::npos || table.size() > 250)
        fail(ErrorCode::InvalidName, "The table name " + quote(table) + " is not a valid file name.");
    std::vector<PxField> layout = layoutOf(fields, page);
    int recordSize = 0;
    for (const auto& f : layout) recordSize += f.size;
    const std::string path = directory + table + ".DB";
    const std::string fileName = page.encode(table + ".DB", "the table name " + quote(table));
    auto header = buildHeader(layout, filetype::UnkeyedDb, 0, blockSizeFor(recordSize), fileName, HeaderCounts{});
    files::TempFile tmp(path);
    files::writeAt(tmp.fd(), tmp.name(), header.data(), header.size(), 0);
    tmp.flush();
    if (!tmp.linkAs(path)) fail(ErrorCode::TableExists, "The table " + quote(table) + " already exists.");
}

namespace {

// Whether `fd` is still the file at `path` (a rewrite renames a new file
// over it, a delete unlinks it).
bool stillAtPath(int fd, const std::string& path)
{
    struct stat mine {}, now {};
    if (::fstat(fd, &mine) != 0 || ::stat(path.c_str(), &now) != 0) return false;
    return mine.st_ino == now.st_ino && mine.st_dev == now.st_dev;
}

// How often a change that found its table replaced opens it again: each
// retry follows another writer's completed rewrite.
constexpr int lockAttempts = 50;

// The table's file at `path`, opened for writing and held under its
// exclusive lock (the lock every writer of the table takes) until this
// object goes. The lock is taken on the file that is at the path once it is
// held: a change that waited for a rewrite or a delete acts on what that
// left, never on a file that is no longer the table.
class LockedTableFile {
public:
    explicit LockedTableFile(const std::string& path)
    {
        for (int attempt = 0; attempt < lockAttempts; ++attempt) {
            fd_ = files::FileHandle(::open(path.c_str(), O_RDWR | O_CLOEXEC));
            if (!fd_.valid()) {
                openError_ = errno;
                return;
            }
            lock_.emplace(fd_.get(), path, true);
            if (stillAtPath(fd_.get(), path)) return;
            lock_.reset();
        }
        fail(ErrorCode::FileInUse, "The table file " + quote(path) + " was rewritten by other programs again and "
                                   "again while Orvane waited to change it; try again.");
    }
    // False when the file could not be opened for writing (openError() says why).
    bool held() const { return lock_.has_value(); }
    int openError() const { return openError_; }
    int fd() const { return fd_.get(); }

private:
    files::FileHandle fd_;
    std::optional<files::FileLock> lock_;  // released before the file is closed
    int openError_ = 0;
};

} // namespace

void deleteTableFiles(const std::string& tablePath)
{
    // Under the table's lock, so that a writer in the middle of a change
    // finishes it first, and one that waits finds the table gone.
    LockedTableFile held(tablePath);
    if (!held.held()) {
        if (held.openError() == ENOENT)
            fail(ErrorCode::TableNotFound, "The table file " + quote(tablePath) + " was deleted meanwhile.");
        // A file no one can open for writing has no writer to wait for.
        if (held.openError() != EACCES && held.openError() != EPERM) {
            errno = held.openError();
            ioFailure("open", tablePath);
        }
    }
    // The .DB last, so that an interrupted delete leaves the table findable.
    for (const auto& f : siblingFiles(tablePath, tableFileExtension))
        if (f != tablePath && ::unlink(f.c_str()) != 0 && errno != ENOENT) ioFailure("delete", f);
    if (::unlink(tablePath.c_str()) != 0) ioFailure("delete", tablePath);
}

void deleteSecondaryIndexFiles(const std::string& tablePath, const std::string& indexPath)
{
    LockedTableFile held(tablePath);
    if (!held.held()) {
        errno = held.openError();
        ioFailure("open", tablePath);
    }
    std::string y = indexPath.substr(indexPath.rfind('.'));
    y[1] = 'Y';
    const std::string ynn = siblingFile(tablePath, y);
    if (::unlink(indexPath.c_str()) != 0 && errno != ENOENT) ioFailure("delete", indexPath);
    if (!ynn.empty() && ::unlink(ynn.c_str()) != 0 && errno != ENOENT) ioFailure("delete", ynn);
}

std::vector<IndexEntry> writeWholeFile(const std::string& path, const PxHeader& shape,
                                       const std::vector<std::string>& records, int modeFd, bool sync,
                                       HeldFile* newFile)
{
    const int recordSize = shape.recordSize;
    const int blockSize = shape.blockSize;
    const int perBlock = (blockSize - 6) / recordSize;
    files::TempFile tmp(path);
    tmp.copyModeOf(modeFd);
    std::vector<IndexEntry> entries;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize), 0);
    int blocks = 0;
    int inBlock = 0;
    auto flushBlock = [&](bool last) {
        if (inBlock == 0) return;
        ++blocks;
        putLe16(block.data() + 0, last ? 0 : static_cast<std::uint32_t>(blocks + 1));
        putLe16(block.data() + 2, static_cast<std::uint32_t>(blocks - 1));
        putLe16(block.data() + 4, static_cast<std::uint32_t>((inBlock - 1) * recordSize));
        files::writeAt(tmp.fd(), tmp.name(), block.data(), block.size(),
                       newHeaderSize + static_cast<std::uint64_t>(blocks - 1) * static_cast<std::uint64_t>(blockSize));
        entries.push_back(IndexEntry{recordKey(shape, block.data() + 6), static_cast<std::uint32_t>(blocks),
                                     static_cast<std::uint32_t>(inBlock)});
        std::fill(block.begin(), block.end(), 0);
        inBlock = 0;
    };
    for (const auto& rec : records) {
        if (inBlock == perBlock) flushBlock(false);
        std::memcpy(block.data() + 6 + static_cast<std::size_t>(inBlock) * recordSize, rec.data(),
                    std::min<std::size_t>(rec.size(), static_cast<std::size_t>(recordSize)));
        ++inBlock;
    }
    flushBlock(true);
    std::string fileName = path.substr(path.rfind('/') + 1);
    auto header = buildHeader(shape.fields, shape.fileType, shape.keyFields, blockSize, fileName,
                              HeaderCounts{static_cast<std::uint32_t>(records.size()), blocks});
    header[0x15] = shape.indexFieldNumber;
    header[0x29] = shape.sortOrder;
    files::writeAt(tmp.fd(), tmp.name(), header.data(), header.size(), 0);
    if (sync) tmp.flush();
    if (newFile) {
        newFile->fd = files::FileHandle(::open(tmp.name().c_str(), O_RDWR | O_CLOEXEC));
        if (!newFile->fd.valid()) ioFailure("open", tmp.name());
        newFile->lock.emplace(newFile->fd.get(), tmp.name(), true);
    }
    tmp.replace(path);
    return entries;
}

namespace {

// Writes the table again under a temporary name with `layout` (its stored
// records widened to the new record size, in the order `records` gives),
// then puts it in place of the old file. The caller holds the table's lock
// on `lockedFd` (the file at the table's path); the new file is locked
// (in `newFile`) before it takes the table's place, so that no writer comes
// between until the indexes are written for it. Returns the leaf entries of
// the blocks written, for a primary index.
std::vector<IndexEntry> rewriteTable(PxTable& table, int lockedFd, const std::vector<PxField>& layout,
                                     std::uint8_t fileType, int keyFields, const std::vector<std::string>& records,
                                     HeldFile& newFile)
{
    const PxHeader& old = table.header();
    int recordSize = 0;
    for (const auto& f : layout) recordSize += f.size;
    PxHeader shape = old;
    shape.fields = layout;
    shape.fileType = fileType;
    shape.keyFields = keyFields;
    shape.recordSize = recordSize;
    shape.blockSize = std::max(old.blockSize, blockSizeFor(recordSize));
    shape.indexFieldNumber = 0;
    return writeWholeFile(table.path(), shape, records, lockedFd, true, &newFile);
}

// The stored records of a table in its order. Restructuring holds them all:
// the table is rewritten whole anyway.
std::vector<std::string> storedRecords(PxTable& table)
{
    std::vector<std::string> out;
    const auto size = static_cast<std::size_t>(table.header().recordSize);
    table.scanRaw([&](const std::uint8_t* rec, std::uint32_t) { out.emplace_back(reinterpret_cast<const char*>(rec), size); });
    return out;
}

// Runs `change` on the table at `path` read under its exclusive lock, held
// until `change` returns. The lock is taken on the file that is at the path
// once it is held: a rewrite that waited for another one works on the file
// that one put in place, never on the records it replaced.
template <class Change>
void withTableLocked(const std::string& path, const std::string& name, const TableOptions& options, Change&& change)
{
    LockedTableFile held(path);
    if (!held.held()) {
        const int why = held.openError();
        PxTable table(path, name, options);  // says why when the table is gone or no table
        if (table.readOnly()) fail(ErrorCode::ReadOnly, table.readOnlyReason());
        errno = why;
        ioFailure("open", path);
    }
    // Read under the lock: no writer of Orvane changes it until `change` is done.
    PxTable table(path, name, options);
    if (table.readOnly()) fail(ErrorCode::ReadOnly, table.readOnlyReason());
    change(table, held.fd());
}

std::string primaryIndexPath(const std::string& path)
{
    std::string px = siblingFile(path, ".PX");
    return px.empty() ? path.substr(0, path.size() - 3) + ".PX" : px;
}

} // namespace

void addFieldToTable(const std::string& path, const std::string& name, const TableOptions& options,
                     const FieldDef& field)
{
    withTableLocked(path, name, options, [&](PxTable& table, int lockedFd) {
        const PxHeader& old = table.header();
        std::vector<FieldDef> all = table.fields();
        all.push_back(field);
        std::vector<PxField> layout = layoutOf(all, table.codePage());
        // The stored fields already there keep their exact descriptors.
        for (std::size_t i = 0; i < old.fields.size(); ++i) layout[i] = old.fields[i];
        std::vector<std::string> records = storedRecords(table);
        for (auto& r : records) r.resize(r.size() + static_cast<std::size_t>(layout.back().size), '\0');
        // A keyed table's records come in key order and keep their keys (the new
        // field goes last), so its blocks are written in order and the .PX is
        // written again for them once the new .DB is in place.
        const bool keyed = old.fileType == filetype::KeyedDb;
        PxHeader shape = old;
        shape.fields = layout;
        HeldFile newFile;
        auto entries = rewriteTable(table, lockedFd, layout, old.fileType, old.keyFields, records, newFile);
        if (keyed) writePrimaryIndex(primaryIndexPath(path), shape, entries);
        // Every record's block changed: the secondary indexes are written again for the new file.
        PxTable(path, name, options).writeSecondaryIndexes(newFile.fd.get());
    });
}

void makeKeyed(const std::string& path, const std::string& name, const TableOptions& options, const IndexDef& index)
{
    withTableLocked(path, name, options, [&](PxTable& table, int lockedFd) {
        if (table.header().fileType == filetype::KeyedDb)
            fail(ErrorCode::PrimaryKeyExists, "The table " + quote(table.name()) + " already has a primary key.");
        const auto& fields = table.fields();
        if (index.fields.empty()) fail(ErrorCode::InvalidArgument, "The primary key needs at least one field.");
        for (std::size_t i = 0; i < index.fields.size(); ++i) {
            if (i >= fields.size() || !sameName(index.fields[i].name, fields[i].name))
                fail(ErrorCode::InvalidArgument,
                     "The key of a Paradox table is its leading fields, in order: " + quote(index.fields[i].name) +
                         " is not field " + std::to_string(i + 1) + " of " + quote(table.name()) + ".");
            if (index.fields[i].descending)
                fail(ErrorCode::InvalidArgument, "The primary key of a Paradox table is ascending only.");
        }
        const int keyFields = static_cast<int>(index.fields.size());
        PxHeader shape = table.header();
        shape.keyFields = keyFields;
        std::vector<std::string> records = storedRecords(table);
        auto keyOfRecord = [&](const std::string& r) {
            return recordKey(shape, reinterpret_cast<const std::uint8_t*>(r.data()));
        };
        std::stable_sort(records.begin(), records.end(),
                         [&](const std::string& a, const std::string& b) { return keyOfRecord(a) < keyOfRecord(b); });
        for (std::size_t i = 1; i < records.size(); ++i)
            if (keyOfRecord(records[i]) == keyOfRecord(records[i - 1]))
                fail(ErrorCode::DuplicateValue, "The table " + quote(table.name()) + " cannot be keyed on " +
                                                    index.fieldText() + ": two records have the same key.");
        HeldFile newFile;
        auto entries = rewriteTable(table, lockedFd, table.header().fields, filetype::KeyedDb, keyFields, records,
                                    newFile);
        writePrimaryIndex(primaryIndexPath(path), shape, entries);
    });
}

void addSecondaryIndex(const std::string& path, const std::string& name, const TableOptions& options,
                       const IndexDef& index)
{
    withTableLocked(path, name, options, [&](PxTable& table, int lockedFd) {
        const PxHeader& h = table.header();
        if (index.fields.size() != 1)
            fail(ErrorCode::NotSupported, "A secondary index of a Paradox 3.x table is on one field; " +
                                              index.fieldText() + " are " + std::to_string(index.fields.size()) + ".");
        if (h.fileType != filetype::KeyedDb)
            fail(ErrorCode::InvalidArgument, "The table " + quote(table.name()) + " has no primary key: Paradox keeps "
                                             "secondary indexes of keyed tables only; add the primary key first.");
        if (index.unique)
            fail(ErrorCode::InvalidArgument, "A secondary index of a Paradox table cannot be unique; only the "
                                             "primary key is.");
        if (index.fields[0].descending)
            fail(ErrorCode::InvalidArgument, "A secondary index of a Paradox 3.x table is ascending only.");
        const auto& fields = table.fields();
        int field = -1;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (sameName(fields[i].name, index.fields[0].name)) field = static_cast<int>(i);
        if (field < 0)
            fail(ErrorCode::FieldNotFound, "The table " + quote(table.name()) + " has no field " +
                                               quote(index.fields[0].name) + ".");
        if (field == 0)
            fail(ErrorCode::InvalidArgument, "The field " + quote(fields[0].name) + " is the first field of the "
                                             "primary key of " + quote(table.name()) + ", which already orders the "
                                             "table by it.");
        for (const auto& kept : table.keptIndexes())
            if (kept.field == field)
                fail(ErrorCode::IndexExists, "The field " + quote(fields[static_cast<std::size_t>(field)].name) +
                                                 " of " + quote(table.name()) + " already has a secondary index.");
        const KeptIndex made{secondaryIndexPath(path, field), field, filetype::IncSecondaryIndex};
        writeSecondaryIndex(made, h, [&](const auto& visit) { table.scanRaw(visit); }, lockedFd, options.syncWrites);
    });
}

void makeUnkeyed(const std::string& path, const std::string& name, const TableOptions& options)
{
    withTableLocked(path, name, options, [&](PxTable& table, int lockedFd) {
        if (!secondaryIndexFiles(path).empty())
            fail(ErrorCode::InvalidArgument, "The primary key of " + quote(table.name()) + " cannot be deleted while "
                                             "the table has secondary indexes (Paradox keeps them for keyed tables "
                                             "only); delete them first.");
        std::vector<std::string> records = storedRecords(table);
        HeldFile newFile;
        rewriteTable(table, lockedFd, table.header().fields, filetype::UnkeyedDb, 0, records, newFile);
        const std::string px = siblingFile(path, ".PX");
        if (!px.empty() && ::unlink(px.c_str()) != 0 && errno != ENOENT) ioFailure("delete", px);
    });
}

} // namespace orvane::engine::paradox
