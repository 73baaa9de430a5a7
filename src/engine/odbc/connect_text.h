// Connect strings of data sources ("DSN=sales;UID=me;PWD=..."): the leading
// "ODBC;" removed, and the form with every password taken out that alone
// may appear in messages, captions and logs.
#pragma once

#include <string>
#include <string_view>

namespace orvane::engine::odbc {

// The connect string for SQLDriverConnect: without a leading "ODBC;" and
// the spaces around it.
std::string driverConnectString(std::string_view connect);

// The string with every PWD= and PASSWORD= attribute removed (values in
// braces included), for anything a user or a log may see.
std::string withoutPassword(std::string_view connect);

// Every occurrence of `secret` in `text` replaced by "***" (driver messages
// may quote what they were given).
std::string maskSecret(std::string text, std::string_view secret);

// The value of attribute `key` (without regard to case), braces removed; "" if absent.
std::string attribute(std::string_view connect, std::string_view key);

} // namespace orvane::engine::odbc
