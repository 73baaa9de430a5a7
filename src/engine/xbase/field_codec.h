// xBase field types and the engine's type codes, both ways, and the
// conversion of one field's stored bytes to a value and back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/schema.h"
#include "engine/value.h"
#include "engine/xbase/dbf_format.h"

namespace orvane::engine::xbase {

class CodePage;

// How a stored field reads in the engine: its type code, size and attributes.
FieldDef engineField(const FieldDescriptor& d, const VersionInfo& version);

// The descriptor a new field of `f` gets in tables of dialect `d` (name
// already checked and in upper case; offset left 0). Throws
// Error(InvalidFieldType, CounterNotAllowed, InvalidSize) for a type the
// dialect cannot store.
FieldDescriptor storedField(const FieldDef& f, Dialect d);

// Checks a field name against the format's rules (1 to 10 letters, digits or
// underscores, beginning with a letter) and returns it in upper case.
std::string storedFieldName(const std::string& name);

// Whether a field keeps its value in the memo file.
bool isMemoType(char type, const VersionInfo& version);

// Decodes a field of a record into `out`; memo fields come as their block
// number in `memoBlock` (0 = none) with a null value, to be read by the
// caller. A text reuses the storage of a text `out` held.
void decodeField(const FieldDescriptor& d, const FieldDef& f, const VersionInfo& version, const std::uint8_t* raw,
                 const CodePage& cp, std::uint32_t& memoBlock, Value& out);

// Encodes a value (already converted by coerceToField) into the field's bytes
// at `out` (d.length bytes). Memo fields are written by the caller. Throws
// Error(ValueDoesNotFit, NumericOverflow, TextTooLong, CharacterNotInCodePage)
// naming the field.
void encodeField(const FieldDescriptor& d, const FieldDef& f, const Value& v, const CodePage& cp, std::uint8_t* out);
// The 10 bytes that point at memo block `block` (spaces for none).
void encodeMemoBlock(std::uint32_t block, std::uint8_t* out, int length);

} // namespace orvane::engine::xbase
