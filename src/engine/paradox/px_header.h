// The header of a Paradox file (.DB, .PX, .Xnn, .Ynn): the fixed part, the
// field descriptors and names, and the checks that find a damaged header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::engine::paradox {

// Field type bytes of the descriptors.
namespace ftype {
constexpr std::uint8_t Alpha = 0x01, Date = 0x02, Short = 0x03, Long = 0x04, Money = 0x05, Number = 0x06,
                       Logical = 0x09, Memo = 0x0C, Blob = 0x0D, FormattedMemo = 0x0E, Ole = 0x0F,
                       Graphic = 0x10, Time = 0x14, Timestamp = 0x15, AutoInc = 0x16, Bcd = 0x17, Bytes = 0x18;
}

// File types at offset 4.
namespace filetype {
constexpr std::uint8_t KeyedDb = 0, PrimaryIndex = 1, UnkeyedDb = 2, SecondaryIndex = 3, SecondaryY = 4,
                       IncSecondaryIndex = 5;
}

struct PxField {
    std::string name;        // as stored (code page bytes)
    std::uint8_t type = 0;
    int size = 0;            // bytes in the record (17 for BCD)
    int decimals = 0;        // BCD only: digits after the point
    int offset = 0;          // within the record
};

struct PxHeader {
    int recordSize = 0;
    int headerSize = 0;
    std::uint8_t fileType = 0;
    int blockSize = 0;       // bytes
    std::uint32_t numRecords = 0;
    int fileBlocks = 0;      // blocks in use
    int firstBlock = 0;      // 1-based, 0 when empty
    int lastBlock = 0;
    int keyFields = 0;
    std::uint8_t versionByte = 0;  // 0x03 3.0, 0x04 3.5, 0x05-0x09 4.x, 0x0A-0x0B 5.x, 0x0C 7.x
    std::uint8_t sortOrder = 0;
    std::uint8_t indexFieldNumber = 0;  // .Xnn files: the field of the table the index is on
    std::uint32_t encryption = 0;
    int codePage = 0;        // 0 when the file names none (3.x files)
    bool writeProtected = false;
    std::vector<PxField> fields;

    bool hasDataHeader() const;  // the 4.0+ part at 0x58..0x77
    bool isTable() const { return fileType == filetype::KeyedDb || fileType == filetype::UnkeyedDb; }
    // "3.0", "3.5", "4.x", "5.x", "7.x".
    std::string versionName() const;
    // Records that fit in one block.
    int recordsPerBlock() const { return recordSize > 0 ? (blockSize - 6) / recordSize : 0; }
};

// Reads and checks the header of `path`. Throws Error(NotADatabase) for a
// file that is no Paradox file and Error(DatabaseDamaged) for a header that
// contradicts itself or the file's size; both name the file.
PxHeader readHeader(int fd, const std::string& path);

// The name of a field type for messages ("Alpha", "Memo", ...).
std::string typeName(std::uint8_t type);

} // namespace orvane::engine::paradox
