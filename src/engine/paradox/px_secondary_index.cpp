// Reading what a table's secondary indexes are and writing them whole.
#include "engine/paradox/px_secondary_index.h"

#include <algorithm>
#include <fcntl.h>

#include "engine/error.h"
#include "engine/files/file_io.h"
#include "engine/names.h"
#include "engine/paradox/px_bytes.h"
#include "engine/paradox/px_directory.h"
#include "engine/paradox/px_primary_index.h"
#include "engine/paradox/px_table_files.h"

namespace orvane::engine::paradox {
namespace {

const char* blockNumberName = "Blk Num";

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The layout of the .Xnn of `field`: the field, the table's key fields and
// the data block's number, keyed on all but the last.
PxHeader indexLayout(const PxHeader& table, int field)
{
    PxHeader x;
    x.fields.push_back(table.fields[static_cast<std::size_t>(field)]);
    for (int i = 0; i < table.keyFields; ++i) x.fields.push_back(table.fields[static_cast<std::size_t>(i)]);
    PxField block;
    block.name = blockNumberName;
    block.type = ftype::Short;
    block.size = 2;
    x.fields.push_back(block);
    int offset = 0;
    for (auto& f : x.fields) {
        f.offset = offset;
        offset += f.size;
    }
    x.recordSize = offset;
    x.keyFields = table.keyFields + 1;
    x.blockSize = 2048;
    x.sortOrder = table.sortOrder;
    x.versionByte = 0x04;
    x.indexFieldNumber = static_cast<std::uint8_t>(field + 1);
    return x;
}

bool sameDescriptor(const PxField& a, const PxField& b)
{
    return a.type == b.type && a.size == b.size && a.decimals == b.decimals;
}

// Why Orvane cannot keep the index `x` (read from `path`) of `table`; "" when it can.
std::string whyNotKept(const std::string& path, const PxHeader& x, const PxHeader& table)
{
    const std::string file = quote(fileNameOf(path));
    if (x.fileType != filetype::SecondaryIndex && x.fileType != filetype::IncSecondaryIndex)
        return "its secondary index " + file + " is not a secondary index file Orvane knows.";
    if (x.indexFieldNumber < 1 || x.indexFieldNumber > table.fields.size())
        return "its secondary index " + file + " names no field of the table.";
    const PxHeader want = indexLayout(table, x.indexFieldNumber - 1);
    bool same = x.fields.size() == want.fields.size() && x.keyFields == want.keyFields;
    for (std::size_t i = 0; same && i < want.fields.size(); ++i) same = sameDescriptor(x.fields[i], want.fields[i]);
    if (!same)
        return "its secondary index " + file + " is laid out in a way Orvane does not keep (a case-insensitive or "
               "otherwise special index).";
    if (x.sortOrder != table.sortOrder)
        return "its secondary index " + file + " has a sort order other than the table's.";
    return {};
}

} // namespace

std::string secondaryIndexPath(const std::string& tablePath, int field)
{
    const char* digits = "0123456789ABCDEF";
    const int n = field + 1;
    std::string ext = std::string(".X") + digits[(n >> 4) & 15] + digits[n & 15];
    std::string existing = siblingFile(tablePath, ext);
    return existing.empty() ? tablePath.substr(0, tablePath.size() - 3) + ext : existing;
}

std::string companionOf(const std::string& xnnPath)
{
    std::string y = xnnPath;
    const std::size_t dot = y.rfind('.');
    y[dot + 1] = y[dot + 1] == 'x' ? 'y' : 'Y';
    std::string existing = siblingFile(xnnPath.substr(0, dot) + ".DB", "." + upperAscii(y.substr(dot + 1)));
    return existing.empty() ? y : existing;
}

SecondaryIndexes inspectSecondaryIndexes(const std::string& tablePath, const PxHeader& table)
{
    SecondaryIndexes out;
    for (const auto& path : secondaryIndexFiles(tablePath)) {
        const std::string ext = upperAscii(path.substr(path.rfind('.') + 1));
        const std::string file = quote(fileNameOf(path));
        if (ext[1] == 'G') {
            out.reason = "it has a composite secondary index (" + file + "), which Orvane does not keep current.";
            continue;
        }
        if (table.fileType != filetype::KeyedDb) {
            out.reason = "it has a secondary index (" + file + ") but no primary key; Orvane keeps the secondary "
                         "indexes of keyed tables only.";
            continue;
        }
        files::FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        PxHeader x;
        try {
            if (!fd.valid()) fail(ErrorCode::PermissionDenied, "cannot be read");
            x = readHeader(fd.get(), path);
        } catch (const Error&) {
            out.reason = "its secondary index " + file + " cannot be read.";
            continue;
        }
        if (std::string why = whyNotKept(path, x, table); !why.empty()) {
            out.reason = why;
            continue;
        }
        out.kept.push_back(KeptIndex{path, x.indexFieldNumber - 1, x.fileType});
    }
    if (!out.reason.empty()) out.kept.clear();
    return out;
}

void writeSecondaryIndex(const KeptIndex& index, const PxHeader& table, const RecordScan& records, int modeFd,
                         bool sync)
{
    PxHeader x = indexLayout(table, index.field);
    x.fileType = index.fileType;
    const auto& field = table.fields[static_cast<std::size_t>(index.field)];
    std::size_t keyBytes = 0;
    for (int i = 0; i < table.keyFields; ++i) keyBytes += static_cast<std::size_t>(table.fields[static_cast<std::size_t>(i)].size);
    std::vector<std::string> entries;
    records([&](const std::uint8_t* rec, std::uint32_t block) {
        std::string e(static_cast<std::size_t>(x.recordSize), '\0');
        std::copy_n(rec + field.offset, field.size, e.begin());
        std::copy_n(rec, keyBytes, e.begin() + field.size);
        putFlippedInt(reinterpret_cast<std::uint8_t*>(e.data()) + field.size + keyBytes, 2, block);
        entries.push_back(std::move(e));
    });
    // The key is unique in the table, so field and key order every entry.
    std::sort(entries.begin(), entries.end(), [&](const std::string& a, const std::string& b) {
        return a.compare(0, static_cast<std::size_t>(x.recordSize) - 2, b, 0, static_cast<std::size_t>(x.recordSize) - 2) < 0;
    });
    auto leaves = writeWholeFile(index.path, x, entries, modeFd, sync);
    writePrimaryIndex(companionOf(index.path), x, leaves, sync, filetype::SecondaryY);
}

} // namespace orvane::engine::paradox
