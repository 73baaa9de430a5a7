// Values of Access column types that libmdb does not decode, read from the
// bytes of a cracked row: Decimal, Date/Time Extended and the stored results
// of calculated columns. Pure functions over bytes, with their own bounds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvane::engine::jet {

// A Decimal column's 17 bytes: a sign byte, then a 128-bit magnitude as four
// 32-bit little-endian words, the most significant first; `scale` digits
// follow the point. Canonical decimal text ("-1234.5678", "0").
std::string decimalText(const unsigned char* p, int scale);

// Date/Time Extended (Access 2019): ASCII digits, 19 of days since
// 0001-01-01, ':', 12 of seconds into the day and straight after them 7 of
// 100-nanosecond units, then ":7" and a NUL. As "YYYY-MM-DD HH:MM:SS" with ".fffffff" (trailing
// zeros dropped) only when there is a fraction, and the date alone at
// midnight; nothing when the bytes are not of that form.
std::optional<std::string> extendedDateText(const unsigned char* p, std::size_t size);

// The stored result of a calculated column sits in a wrapper: 16 bytes, a
// 32-bit little-endian length, the result's own bytes, 3 more bytes. The
// result's bytes as an offset and length into the value; the value itself
// when it is too short to be a wrapper.
struct Span {
    std::size_t offset = 0, size = 0;
};
Span calculatedResult(const unsigned char* p, std::size_t size);

// The Decimal result of a calculated column (inside the wrapper): a 16-bit
// length, a scale byte, a sign byte, then up to 16 bytes of magnitude: a
// leading 32-bit little-endian word when their count is not a multiple of
// eight, then 64-bit little-endian words, the most significant first.
std::optional<std::string> calculatedDecimalText(const unsigned char* p, std::size_t size);

} // namespace orvane::engine::jet
