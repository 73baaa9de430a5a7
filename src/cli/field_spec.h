// Field type names and the FIELD argument of create-table and add-field:
// name:type[:size][:counter].
#pragma once

#include <string>
#include <string_view>

#include "engine/schema.h"

namespace orvane::cli {

// The type code for a type name ("Long Integer", "LongInteger", "long",
// "Date/Time", "datetime", "int", ...; without regard to case) or a type
// code 1 to 12 other than the reserved 9. Throws Error(InvalidFieldType).
int parseTypeName(std::string_view text);

// The name shown for a type code: the type table's name, "<Reserved>" for 9,
// empty for codes outside 1 to 12.
std::string_view typeDisplayName(int code);

// The size a new field of the type gets; Text fields take `textSize`.
int sizeForType(int code, int textSize);

// Default size of a Text field when FIELD names none.
constexpr int defaultTextSize = 50;

// Parses FIELD. A name may itself contain ':'; the type is the last part
// that is not a size or "counter". Throws a usage error for a malformed
// text and Error(InvalidFieldType) for an unknown type.
engine::FieldDef parseFieldSpec(std::string_view text);

} // namespace orvane::cli
