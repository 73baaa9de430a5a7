// How .ntx files store their keys: everything as text compared byte by
// byte. Character keys are padded with blanks, dates are DTOS() text, and
// numbers are STR() text of the key's width and decimals with the leading
// blanks written as zeros; a negative number drops its sign and writes each
// digit d as the byte 0x2C - d (so that it sorts below every positive one,
// the larger magnitude first), leaving the point as it is.
#pragma once

#include <string>
#include <string_view>

#include "engine/xbase/index/index_key.h"

namespace orvane::engine::xbase::index::ntx {

std::string encodeKey(const Key& key, int length, int decimals);
// A stored key read back as a key of `type`; numbers as canonical decimal text.
Key decodeKey(std::string_view stored, KeyType type);

std::string encodeNumber(std::string_view decimalText, int width, int decimals);
std::string decodeNumber(std::string_view stored);

} // namespace orvane::engine::xbase::index::ntx
