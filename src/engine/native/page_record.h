// Decoding of SQLite's variable-length integers and record format, for
// repair: every length is checked against the bytes actually present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane::engine::native::page {

// Reads a varint at `pos` (1 to 9 bytes); false when it runs past the end.
bool readVarint(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& value);

// One stored value as the record holds it. Text keeps the database's own
// encoding (UTF-8 or UTF-16), so that it is written back unchanged.
struct RecordValue {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;  // text or blob
};

// Decodes a whole record (header of serial types, then the bodies). False
// when the record is malformed; `out` is then unspecified.
bool decodeRecord(std::span<const std::uint8_t> payload, std::vector<RecordValue>& out);

} // namespace orvane::engine::native::page
