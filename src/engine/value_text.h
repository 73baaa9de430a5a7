// Text forms of values, shared by the record window, the CLI and CSV.
//
// Printing: Date/Time as YYYY-MM-DD when the time is midnight, else
// YYYY-MM-DD HH:MM:SS; Currency exactly, up to four decimals, no trailing
// zeros; Single and Double as the shortest digits that read back to the same
// number, written positionally (100000, 0.000001) unless the exponent is
// below -6 or above 20 (1e+21, 1.5e-07); Boolean as 1 and 0; bytes as 0x and lowercase hex; null as "".
// Parsing accepts everything printing produces, and a little more.
#pragma once

#include <string>
#include <string_view>

#include "engine/value.h"

namespace orvane::engine {

std::string toText(const Value& v);
// toText(v) appended to `out`, without a string of its own: for export.
void appendText(std::string& out, const Value& v);

// Parses text into a value of the storage kind for a field type code. Throws
// Error (TypeConversion, NumericOverflow, TextTooLong is not checked here).
// An empty text gives null for every type but Text and Memo.
Value parseText(std::string_view text, int typeCode);

// The pieces, for callers that need one kind alone.
std::string currencyText(Currency c);
bool parseCurrency(std::string_view text, Currency& out);  // false when malformed or out of range
std::string dateTimeText(DateTime d);
void appendDateTimeText(std::string& out, DateTime d);
bool parseDateTime(std::string_view text, DateTime& out);  // false when malformed
std::string hexText(const Bytes& b);

} // namespace orvane::engine
