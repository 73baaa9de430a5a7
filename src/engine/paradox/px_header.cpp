// Reading and checking Paradox file headers.
#include "engine/paradox/px_header.h"

#include <algorithm>

#include "engine/error.h"
#include "engine/files/file_io.h"
#include "engine/paradox/px_bytes.h"

namespace orvane::engine::paradox {
namespace {

constexpr int fixedPart = 0x58;
constexpr int dataPart = 0x20;  // 0x58..0x77 in 4.0+ tables and .Xnn files

[[noreturn]] void damaged(const std::string& path, const std::string& what)
{
    fail(ErrorCode::DatabaseDamaged, "The Paradox file " + quote(path) + " is damaged: " + what + ".");
}

// The stored size of a field, or 0 when the descriptor's size is invalid.
int fieldBytes(std::uint8_t type, int size)
{
    switch (type) {
    case ftype::Alpha:
    case ftype::Bytes: return size >= 1 && size <= 255 ? size : 0;
    case ftype::Date:
    case ftype::Long:
    case ftype::Time:
    case ftype::AutoInc: return size == 4 ? 4 : 0;
    case ftype::Short: return size == 2 ? 2 : 0;
    case ftype::Money:
    case ftype::Number:
    case ftype::Timestamp: return size == 8 ? 8 : 0;
    case ftype::Logical: return size == 1 ? 1 : 0;
    case ftype::Memo:
    case ftype::Blob:
    case ftype::FormattedMemo:
    case ftype::Ole:
    case ftype::Graphic: return size >= 10 && size <= 250 ? size : 0;
    case ftype::Bcd: return size <= 32 ? 17 : 0;
    default: return 0;
    }
}

} // namespace

bool PxHeader::hasDataHeader() const
{
    return versionByte >= 5 && fileType != filetype::PrimaryIndex && fileType != filetype::SecondaryY &&
           fileType != 7;
}

std::string PxHeader::versionName() const
{
    switch (versionByte) {
    case 3: return "3.0";
    case 4: return "3.5";
    case 5: case 6: case 7: case 8: case 9: return "4.x";
    case 10: case 11: return "5.x";
    default: return "7.x";
    }
}

std::string typeName(std::uint8_t type)
{
    switch (type) {
    case ftype::Alpha: return "Alpha (A)";
    case ftype::Date: return "Date (D)";
    case ftype::Short: return "Short (S)";
    case ftype::Long: return "Long Integer (I)";
    case ftype::Money: return "Money ($)";
    case ftype::Number: return "Number (N)";
    case ftype::Logical: return "Logical (L)";
    case ftype::Memo: return "Memo (M)";
    case ftype::Blob: return "Binary (B)";
    case ftype::FormattedMemo: return "Formatted Memo (F)";
    case ftype::Ole: return "OLE (O)";
    case ftype::Graphic: return "Graphic (G)";
    case ftype::Time: return "Time (T)";
    case ftype::Timestamp: return "Timestamp (@)";
    case ftype::AutoInc: return "Autoincrement (+)";
    case ftype::Bcd: return "BCD (#)";
    case ftype::Bytes: return "Bytes (Y)";
    default: return "type 0x" + std::to_string(type);
    }
}

PxHeader readHeader(int fd, const std::string& path)
{
    const std::uint64_t size = files::fileSize(fd, path);
    std::uint8_t fixed[fixedPart + dataPart] = {};
    std::size_t got = files::readAt(fd, path, fixed, sizeof fixed, 0);
    if (got < fixedPart)
        fail(ErrorCode::NotADatabase, "The file " + quote(path) + " is too short to be a Paradox table.");
    PxHeader h;
    h.recordSize = le16(fixed + 0);
    h.headerSize = le16(fixed + 2);
    h.fileType = fixed[4];
    const int maxTableSize = fixed[5];
    h.versionByte = fixed[0x39];
    if (h.fileType > 8 || maxTableSize < 1 || maxTableSize > 32 || h.versionByte < 3 || h.versionByte > 15 ||
        h.recordSize == 0 || h.headerSize < fixedPart)
        fail(ErrorCode::NotADatabase, "The file " + quote(path) + " is not a Paradox table.");
    h.blockSize = maxTableSize * 1024;
    h.numRecords = le32(fixed + 6);
    h.fileBlocks = le16(fixed + 0x0C);
    h.firstBlock = le16(fixed + 0x0E);
    h.lastBlock = le16(fixed + 0x10);
    h.indexFieldNumber = fixed[0x15];
    const int numFields = static_cast<std::int16_t>(le16(fixed + 0x21));
    h.keyFields = static_cast<std::int16_t>(le16(fixed + 0x23));
    h.encryption = le32(fixed + 0x25);
    h.sortOrder = fixed[0x29];
    h.writeProtected = fixed[0x38] != 0;
    if (h.hasDataHeader()) {
        if (got < fixedPart + dataPart) damaged(path, "the header is cut short");
        if (h.encryption == 0xFF00FF00u) h.encryption = le32(fixed + 0x5C);
        h.codePage = le16(fixed + 0x6A);
    } else if (h.encryption == 0xFF00FF00u) {
        h.encryption = 0;
    }
    if (numFields < 1 || numFields > 255) damaged(path, "the header gives " + std::to_string(numFields) + " fields");
    if (h.keyFields < 0 || h.keyFields > numFields) damaged(path, "the key has more fields than the table");
    if (static_cast<std::uint64_t>(h.headerSize) > size) damaged(path, "the file ends inside its header");

    std::vector<std::uint8_t> head(h.headerSize);
    if (files::readAt(fd, path, head.data(), head.size(), 0) < head.size()) damaged(path, "the file ends inside its header");
    std::size_t at = h.hasDataHeader() ? fixedPart + dataPart : fixedPart;
    auto need = [&](std::size_t n) {
        if (at + n > head.size()) damaged(path, "the field descriptors run past the header");
    };
    need(2 * static_cast<std::size_t>(numFields));
    int offset = 0;
    for (int i = 0; i < numFields; ++i) {
        PxField f;
        f.type = head[at + 2 * i];
        int declared = head[at + 2 * i + 1];
        f.size = fieldBytes(f.type, declared);
        if (f.size == 0)
            damaged(path, "field " + std::to_string(i + 1) + " has the type byte " + std::to_string(f.type) +
                              " and the size " + std::to_string(declared));
        if (f.type == ftype::Bcd) f.decimals = declared;
        f.offset = offset;
        offset += f.size;
        h.fields.push_back(f);
    }
    at += 2 * static_cast<std::size_t>(numFields) + 4;  // descriptors and the table name pointer
    const bool namesStored = h.fileType != filetype::PrimaryIndex && h.fileType != filetype::SecondaryY &&
                             h.fileType != 7;
    if (namesStored) at += 4 * static_cast<std::size_t>(numFields);  // field name pointers
    at += h.versionByte >= 12 ? 261 : 79;                             // the table's own name
    if (namesStored) {
        for (auto& f : h.fields) {
            auto end = std::find(head.begin() + static_cast<std::ptrdiff_t>(std::min(at, head.size())), head.end(), 0);
            if (end == head.end()) damaged(path, "the field names run past the header");
            f.name.assign(head.begin() + static_cast<std::ptrdiff_t>(at), end);
            at = static_cast<std::size_t>(end - head.begin()) + 1;
        }
    }
    const bool dataFile = h.isTable() || h.fileType == filetype::SecondaryIndex ||
                          h.fileType == filetype::IncSecondaryIndex;
    if (dataFile && offset != h.recordSize)
        damaged(path, "its fields take " + std::to_string(offset) + " bytes, the header says records have " +
                          std::to_string(h.recordSize));
    if (h.recordSize > h.blockSize - 6) damaged(path, "a record is larger than a block");
    return h;
}

} // namespace orvane::engine::paradox
