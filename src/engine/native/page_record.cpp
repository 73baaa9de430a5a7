// SQLite's varints and records, decoded without trusting any length.
#include "engine/native/page_record.h"

#include <cstring>

namespace orvane::engine::native::page {

// The first eight bytes give seven bits each, high bits first, and a ninth gives all eight: 8 * 7
// + 8 = 64. For example, 0x81 0x00 reads as 1, then 1 << 7 = 128. On false, `pos` and `value` keep
// whatever was read so far.
bool readVarint(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (pos >= bytes.size()) return false;
        std::uint8_t b = bytes[pos++];
        if (i == 8) {
            value = (value << 8) | b;
            return true;
        }
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return true;
}

namespace {

// The size of a value's body for its serial type; false for the two
// reserved types.
bool bodySize(std::uint64_t serialType, std::uint64_t& size)
{
    static constexpr std::uint8_t fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (serialType <= 9) {
        size = fixed[serialType];
        return true;
    }
    if (serialType == 10 || serialType == 11) return false;
    // Two types share each length, even for blobs and odd for text: 16 and 17 both give 2 bytes.
    size = (serialType - 12) / 2;
    return true;
}

std::int64_t signedBigEndian(const std::uint8_t* p, std::size_t n)
{
    // Starting from the sign makes short values come out right: the single byte 0xFE gives -2.
    // With n = 8 the fill is shifted out entirely, so the bits of a double pass unchanged. `n`
    // must be at least 1.
    std::uint64_t v = (p[0] & 0x80) ? ~std::uint64_t(0) : 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return std::int64_t(v);
}

} // namespace

bool decodeRecord(std::span<const std::uint8_t> payload, std::vector<RecordValue>& out)
{
    out.clear();
    std::size_t pos = 0;
    std::uint64_t headerSize = 0;
    if (!readVarint(payload, pos, headerSize)) return false;
    // The header size counts its own varint, so a value below `pos` is malformed.
    if (headerSize < pos || headerSize > payload.size()) return false;

    std::span<const std::uint8_t> header = payload.first(std::size_t(headerSize));
    std::size_t body = std::size_t(headerSize);
    while (pos < header.size()) {
        std::uint64_t type = 0;
        if (!readVarint(header, pos, type)) return false;
        std::uint64_t size = 0;
        if (!bodySize(type, size)) return false;
        // `body` stays within the payload, so the subtraction cannot wrap, and a size that passes
        // fits std::size_t.
        if (size > payload.size() - body) return false;
        const std::uint8_t* p = payload.data() + body;
        RecordValue v;
        switch (type) {
        case 0: break;
        case 1: case 2: case 3: case 4: case 5: case 6:
            v.kind = RecordValue::Kind::Integer;
            v.integer = signedBigEndian(p, std::size_t(size));
            break;
        case 7: {
            v.kind = RecordValue::Kind::Real;
            std::uint64_t bits = std::uint64_t(signedBigEndian(p, 8));
            std::memcpy(&v.real, &bits, sizeof v.real);
            break;
        }
        case 8: case 9:
            v.kind = RecordValue::Kind::Integer;
            // Types 8 and 9 are the constants 0 and 1 and have no body.
            v.integer = std::int64_t(type - 8);
            break;
        default:
            v.kind = (type & 1) ? RecordValue::Kind::Text : RecordValue::Kind::Blob;
            v.bytes.assign(reinterpret_cast<const char*>(p), std::size_t(size));
            break;
        }
        body += std::size_t(size);
        out.push_back(std::move(v));
    }
    return true;
}

} // namespace orvane::engine::native::page
