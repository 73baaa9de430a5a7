// Writing CSV (RFC 4180): fields are quoted only when they hold a comma, a
// quote, CR or LF; a null is an empty field, an empty text is "". Records
// end with CRLF.
#pragma once

#include <string>
#include <string_view>

#include "engine/value.h"

namespace orvane::cli {

// Appends a text field, quoted when it must be; an empty text becomes "".
void appendCsvText(std::string& line, std::string_view text);
// Appends a value in its text form (engine/value_text.h); null stays empty.
void appendCsvValue(std::string& line, const engine::Value& v);

constexpr std::string_view csvRecordEnd = "\r\n";

} // namespace orvane::cli
