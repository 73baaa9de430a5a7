// How a dBase IV .mdx stores its keys: numbers as 12 bytes of binary coded
// decimal, dates as 8-byte doubles of the Julian day number, character keys
// as their bytes padded with blanks. Encoding, decoding and the tag's order
// over the stored bytes.
#pragma once

#include <string>
#include <string_view>

#include "engine/xbase/index/index_key.h"

namespace orvane::engine::xbase::index::mdx {

constexpr int bcdBytes = 12;
constexpr int dateBytes = 8;

// The stored bytes of `key` for a tag of `type` whose keys are `length`
// bytes. Character keys are cut or padded with blanks; a blank numeric key
// is stored as zero, a blank date as day 0.
std::string encodeKey(const Key& key, KeyType type, int length);
Key decodeKey(std::string_view stored, KeyType type);

// Stored keys in ascending order of their values (bytes for character
// keys, the number for numeric and date keys).
int compareStored(std::string_view a, std::string_view b, KeyType type);

// 12-byte BCD: byte 0 is 52 plus the power of ten of the first digit plus
// one, byte 1 holds the digit count (bits 2-6), a 1 in bit 0 and the sign in
// bit 7, then up to 20 digits two to a byte, the first in the high nibble.
std::string encodeBcd(std::string_view decimalText);
std::string decodeBcd(std::string_view stored);  // canonical decimal text

} // namespace orvane::engine::xbase::index::mdx
