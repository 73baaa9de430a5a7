// The type mapping of Paradox fields and the bytes of each field type.
#pragma once

#include <cstdint>

#include "engine/paradox/px_blob_file.h"
#include "engine/paradox/px_code_page.h"
#include "engine/paradox/px_header.h"
#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine::paradox {

// The engine field a stored field reads as (docs/paradox.md has the table).
FieldDef engineField(const PxField& f, const PxCodePage& page);

// Days from 0001-01-01 (day 1) to 1899-12-30, the engine's day 0.
constexpr std::int64_t dayZero = 693594;

// Reads the field at `rec + f.offset` into `out` (null for blank); blobs
// come from `blobs`. Text is decoded into `out`'s own storage.
void decodeField(const PxField& f, const std::uint8_t* rec, const PxCodePage& page, BlobFile& blobs, Value& out);

// Writes `v` (already converted by coerceToField for `def`) as field `f`
// into the record at `rec`; null is the blank. Throws the engine's errors
// naming the field: text longer than the field in the code page (3009), a
// character the page lacks (3043), a time of day in a date (3045), a number
// the field cannot hold (3011), and a type the format cannot store here.
void encodeField(const PxField& f, const FieldDef& def, const Value& v, const PxCodePage& page, std::uint8_t* rec);

} // namespace orvane::engine::paradox
