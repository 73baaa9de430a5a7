// The .dbf file format: the version byte, the table header and the field
// descriptors of dBase II to 7 and FoxPro 2.x to Visual FoxPro, as read, and
// the header Orvane writes for the versions it maintains.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::engine::xbase {

// The dialect a database was opened as: it decides what new tables, memo
// files and fields are made of. Existing tables are read by their own header.
enum class Dialect { DBase3, DBase4, FoxPro20, FoxPro25 };
std::optional<Dialect> dialectOfKind(std::string_view kind);
std::string_view dialectName(Dialect d);
inline bool isFoxPro(Dialect d) { return d == Dialect::FoxPro20 || d == Dialect::FoxPro25; }

enum class MemoKind { None, Dbt3, Dbt4, Fpt };

// What a version byte says.
struct VersionInfo {
    bool known = false;
    bool writable = false;      // 0x03, 0x83, 0x8B, 0xF5
    bool dBase2 = false;        // 0x02: dBase II / FoxBase header
    bool dBase7 = false;        // 0x04, 0x8C: 48-byte field descriptors
    bool visualFoxPro = false;  // 0x30, 0x31, 0x32
    bool foxPro = false;        // FoxPro of any kind (memos are .fpt)
    const char* name = "";      // for messages: "dBase III", "Visual FoxPro", ...
};
VersionInfo versionInfo(std::uint8_t version);

struct FieldDescriptor {
    std::string name;     // as stored, converted to UTF-8
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0;       // from the start of the record (the deletion flag is byte 0)
    std::uint8_t flags = 0;  // Visual FoxPro: 0x01 system field, 0x02 may be null
    bool system() const { return (flags & 0x01) != 0; }
};

struct DbfHeader {
    std::uint8_t version = 0x03;
    int year = 0, month = 1, day = 1;  // last update
    std::uint32_t recordCount = 0;     // as the header says
    std::uint32_t headerLength = 0;
    std::uint32_t recordLength = 1;
    std::uint8_t tableFlags = 0;       // byte 28: production .mdx / structural .cdx / memo
    std::uint8_t languageDriver = 0;   // byte 29
    std::vector<FieldDescriptor> fields;
    // Damage found while reading; a table with any opens read-only.
    std::vector<std::string> problems;
    // Whole records the file holds (may be fewer than recordCount).
    std::uint32_t usableRecords = 0;
};

// Reads and checks the header of an open .dbf; field names are converted
// from `codePage`. Throws Error(DatabaseDamaged) naming `path` when not even
// the field list can be read, Error(NotADatabase) for an unknown version byte.
DbfHeader readDbfHeader(int fd, const std::string& path, int codePage);
// The code page a header names, or 0.
int headerCodePage(const DbfHeader& h);

// The header bytes (main header, descriptors, terminator) of a table in one
// of the writable versions.
std::vector<std::uint8_t> buildDbfHeader(const DbfHeader& h, const std::vector<std::vector<std::uint8_t>>& rawNames);
// The 8 bytes at offset 1: date of last update and record count.
void putUpdateStamp(std::uint8_t* at1, std::uint32_t recordCount);

// Little- and big-endian integers.
inline std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t be32(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline void putLe32(std::uint8_t* p, std::uint32_t v) { p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = v >> 24; }
inline void putLe16(std::uint8_t* p, std::uint32_t v) { p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; }
inline void putBe32(std::uint8_t* p, std::uint32_t v) { p[0] = v >> 24; p[1] = (v >> 16) & 0xFF; p[2] = (v >> 8) & 0xFF; p[3] = v & 0xFF; }
inline void putBe16(std::uint8_t* p, std::uint32_t v) { p[0] = (v >> 8) & 0xFF; p[1] = v & 0xFF; }

} // namespace orvane::engine::xbase
