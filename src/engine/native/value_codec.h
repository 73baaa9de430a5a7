// How values are stored in SQLite columns, and read back leniently from
// columns that other programs wrote. See docs/native.md for the encoding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine::native {

class Statement;

// Binds a value (already converted to its field's type) at position `pos`.
// Throws NumericOverflow for a currency value that a column cannot hold
// exactly to four decimals. With `kept`, SQLite is given the texts without a
// copy of its own: `v` and `*kept` (which takes a date's text) must then stay
// unchanged until the statement is reset.
void bindValue(Statement& s, int pos, const Value& v, const FieldDef& f, std::string* kept = nullptr);

// Reads column `col` as a value of field `f`; a stored value that does not
// fit the field's type comes back as the kind it is stored as.
Value readValue(const Statement& s, int col, const FieldDef& f);

// The text form of a date/time as stored: 'YYYY-MM-DD HH:MM:SS'.
std::string storedDateText(DateTime d);
void storeDateText(std::string& out, DateTime d);  // the same text into `out`, keeping its storage

// Record keys: the raw stored values of the key columns as one text, so that
// a bookmark finds its record again and a move can position after it.
struct RawValue {
    enum class Type { Null, Integer, Real, Text, Blob } type = Type::Null;
    std::int64_t i = 0;
    double r = 0;
    std::string bytes;  // text or blob
};
RawValue readRaw(const Statement& s, int col);
void bindRaw(Statement& s, int pos, const RawValue& v);
std::string encodeKey(const std::vector<RawValue>& parts);
// Appends the key part of an integer, as encodeKey writes it: a row id's key
// without building its parts.
void appendIntegerKey(std::string& k, std::int64_t i);
// False for a text that encodeKey could not have made.
bool decodeKey(std::string_view key, std::vector<RawValue>& parts);

} // namespace orvane::engine::native
