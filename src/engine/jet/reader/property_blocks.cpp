// The walk of mdbtools' property parser (mdb_kkd_to_props), done with every
// step checked: a list of blocks, each a 32-bit length and a 16-bit type;
// type 0x80 holds the property names, types 0 to 2 the values, each entry
// with a 16-bit length of its own.
#include "engine/jet/reader/property_blocks.h"

#include <cstring>

namespace orvane::engine::jet {
namespace {

std::uint32_t le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

// The names block: entries of a 16-bit length and the name; returns their
// number, or -1 when an entry runs past the block.
long countNames(const std::uint8_t* p, std::size_t size)
{
    long names = 0;
    for (std::size_t at = 0; at < size; ++names) {
        if (at + 2 > size) return -1;
        at += 2 + le16(p + at);
    }
    return names;
}

// A values block: its own length, the length of its name and the name, then
// entries that name a property by number; mdbtools stops at an entry whose
// number or size is out of range, and otherwise steps by the entry's length.
bool valuesEnd(const std::uint8_t* p, std::size_t size, long names)
{
    if (size < 6) return true;  // mdbtools reads no entry
    std::size_t at = 6 + le16(p + 4);
    while (at < size) {
        if (at + 8 > size) return false;
        std::uint32_t length = le16(p + at);
        if (le16(p + at + 4) >= static_cast<std::uint32_t>(names)) return true;
        if (at + 8 + le16(p + at + 6) > size) return true;
        if (length == 0) return false;  // the step that never moves on
        at += length;
    }
    return true;
}

} // namespace

bool propertyBlocksEnd(const std::uint8_t* data, std::size_t size)
{
    if (size < 4 || (std::memcmp(data, "KKD", 4) != 0 && std::memcmp(data, "MR2", 4) != 0)) return true;
    long names = -1;
    for (std::size_t at = 4; at < size;) {
        if (at + 6 > size) return false;
        std::uint32_t length = le32(data + at), type = le16(data + at + 4);
        if (length < 6 || length > size - at) return false;
        if (type == 0x80) {
            names = countNames(data + at + 6, length - 6);
            if (names < 0) return false;
        } else if (type <= 2 && names >= 0 && !valuesEnd(data + at + 6, length - 6, names)) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace orvane::engine::jet
