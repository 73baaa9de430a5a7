// Field type codes and SQLite declared column types, both ways, and the
// rules a field definition must meet before it is stored.
#pragma once

#include <string>
#include <string_view>

#include "engine/schema.h"

namespace orvane::engine::native {

// The declared type written for a field: BOOLEAN, TINYINT, SMALLINT,
// INTEGER, BIGINT, DECIMAL(19,4), FLOAT(24), DOUBLE, DATETIME, VARCHAR(n),
// BLOB, TEXT; text columns carry COLLATE NOCASE. A Decimal field is
// DECIMAL TEXT(precision,scale): its values are stored as their canonical
// text (text affinity, so SQLite never turns them into binary numbers).
std::string declaredType(const FieldDef& field);

// The type code and size for a declared type, as written by Orvane or by any
// other program (the nearest code for foreign names).
struct MappedType {
    int type = 0;
    int size = 0;
    int scale = 0;  // Decimal
};
MappedType mapDeclaredType(std::string_view declared);

// Checks a field for a new table or column and returns it with its size
// normalised: names (InvalidName), type (InvalidFieldType; code 9 is never
// created), Text size 1..255 and Decimal precision 1..28 with a scale up to
// the precision (InvalidSize), counter only on Long Integer
// (CounterNotAllowed).
FieldDef normaliseField(const FieldDef& field);

} // namespace orvane::engine::native
