// Bookmarks of data-source records: the key's values written as text that
// reads back to the same values ("i2:42s3:abc"), and read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value.h"

namespace orvane::engine::odbc {

std::string encodeKey(const std::vector<Value>& values);
// Nothing for a text that encodeKey never makes.
std::optional<std::vector<Value>> decodeKey(std::string_view key);

} // namespace orvane::engine::odbc
