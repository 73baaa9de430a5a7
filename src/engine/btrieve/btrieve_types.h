// Btrieve data types and how their values become engine values: each type
// maps to the nearest engine type that loses nothing, and a number no engine
// type holds exactly is shown as its exact digits in text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine::btrieve {

class CodePage;

// The data type numbers of Btrieve keys and dictionary fields.
namespace btype {
constexpr int String = 0, Integer = 1, Float = 2, Date = 3, Time = 4, Decimal = 5, Money = 6, Logical = 7,
              Numeric = 8, BFloat = 9, LString = 10, ZString = 11, Note = 12, LVar = 13, Unsigned = 14,
              AutoInc = 15, Bit = 16, NumericSts = 17, NumericSa = 18, Currency = 19, Timestamp = 20;
// Keys of files without a dictionary: 13 is an unsigned key there, and the
// two old-style types.
constexpr int KeyUnsigned = 13, OldAscii = 0x20, OldBinary = 0x21;
} // namespace btype

// The name of a Btrieve type, for documents and messages ("ZSTRING").
std::string typeName(int btype);

// One field of a record: where it lies, its Btrieve type and its engine form.
struct Column {
    enum class Decode {
        Text, LText, ZText, Signed, Unsigned, Float, BFloat, Date, Time, Timestamp,
        Bcd, NumericAscii, NumericSts, NumericSa, CurrencyInt, Logical, Bit, Note, Bytes, Record
    };
    enum class Number { Currency, Double, Decimal, Text };  // how an exact decimal is shown

    FieldDef def;
    Decode decode = Decode::Bytes;
    Number number = Number::Double;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    int decimals = 0;
    bool toEnd = false;  // runs to the end of the record (NOTE, LVAR, Record)
};

// A column for a field of Btrieve type `btype`. `fromKey`: the type comes
// from a key's description in the file (13 is then an unsigned number, not LVAR).
Column makeColumn(std::string name, int btype, std::uint32_t offset, std::uint32_t size, int decimals, bool fromKey);
// The column holding the whole record as bytes.
Column recordColumn(std::string name);

// Decodes one column of a record into `out` (null where the record is too
// short to hold it, or the stored value means no value).
void decodeColumn(const Column& c, const std::uint8_t* record, std::size_t length, const CodePage& cp, Value& out);

} // namespace orvane::engine::btrieve
