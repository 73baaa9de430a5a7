// What the .mdx and .ntx code share for reading and writing their files:
// opening with errors that name the file, the error for a damaged one,
// little-endian fields, text fields and padded keys.
#pragma once

#include <cstdint>
#include <string>

#include "engine/files/file_io.h"
#include "engine/xbase/index/index_file.h"

namespace orvane::engine::xbase::index {

// Opens an index file for reading or for reading and writing; throws
// FileNotFound, PermissionDenied or IoError naming it.
files::FileHandle openIndexFile(const std::string& path, bool writable);
// Throws DatabaseDamaged: "The index file PATH is damaged: WHAT".
[[noreturn]] void damagedIndex(const std::string& path, const std::string& what);

// A text field of up to `max` bytes, ending at a zero byte, trailing blanks cut.
std::string textField(const unsigned char* p, std::size_t max);
// `text` cut or padded with blanks to `length` bytes.
std::string padded(const std::string& text, int length);
std::string upperAscii(std::string s);

// A range's bounds as stored keys in the order the tree runs: from the high
// end for a descending tag. A bound left out is null.
struct StoredRange {
    std::string fromKey, toKey;
    const std::string* from = nullptr;
    const std::string* to = nullptr;
};
template <class Encode>
void boundsInTreeOrder(StoredRange& r, const Key* low, const Key* high, bool descending, Encode encode)
{
    const Key* first = descending ? high : low;
    const Key* last = descending ? low : high;
    if (first) r.fromKey = encode(*first), r.from = &r.fromKey;
    if (last) r.toKey = encode(*last), r.to = &r.toKey;
}
// Whether `tag` holds an entry with this key.
bool holdsKey(IndexTag& tag, const Key& key);
// Throws ReadOnly for a change to a file opened for reading.
[[noreturn]] void readOnlyIndex(const std::string& path);

inline std::uint32_t get16(const unsigned char* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
inline std::uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }
inline void put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

} // namespace orvane::engine::xbase::index
