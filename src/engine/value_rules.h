// Conversion of a value to what a field can store, with the checks of its
// type and size. Every driver runs values through this before writing.
#pragma once

#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine {

// Returns `v` as the storage kind of field `f` (Boolean, Integer for
// Byte/Integer/Long, Currency, Single, Double, DateTime, Text for Text/Memo,
// Bytes for Binary): text is parsed, numbers are range-checked. Throws Error
// TypeConversion, NumericOverflow or TextTooLong naming the field. Null stays
// null.
Value coerceToField(const Value& v, const FieldDef& f);
// The same for a text value, without making a Value of the text first:
// coerceTextToField(t, f) gives what coerceToField(Value::text(t), f) gives.
Value coerceTextToField(std::string_view text, const FieldDef& f);

// The storage kind of a type code.
Value::Kind storageKind(int typeCode);

// Characters of UTF-8 text (code points).
std::size_t textLength(std::string_view s);

} // namespace orvane::engine
