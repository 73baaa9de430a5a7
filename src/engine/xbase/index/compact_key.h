// Keys as FoxPro's .cdx and .idx files store them: character keys padded
// with blanks to the key length, numbers as 8-byte doubles turned into bytes
// that sort as the numbers do (big-endian, the sign bit set for positive
// values and every bit inverted for negative ones), integer keys of 4 bytes
// likewise, dates as such doubles of their Julian day numbers. Stored keys
// compare bytewise (the MACHINE collation).
#pragma once

#include <string>

#include "engine/xbase/index/index_key.h"

namespace orvane::engine::xbase::index {

// The byte that fills a key's unused tail and that leaf nodes leave out
// (their trailing count): a blank for text, a zero byte for numbers and dates.
char foxPadByte(KeyType type);

// `key` as `keyLength` stored bytes. Throws Error(InvalidArgument) for a
// key the tag's type cannot hold.
std::string encodeFoxKey(const Key& key, KeyType type, int keyLength);
// The stored bytes back into a key (text keeps the bytes and padding).
Key decodeFoxKey(const std::string& bytes, KeyType type);

} // namespace orvane::engine::xbase::index
