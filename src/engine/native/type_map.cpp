// Declared column types for the field type codes, and back.
#include "engine/native/type_map.h"

#include <algorithm>
#include <cctype>

#include "engine/decimal_text.h"
#include "engine/error.h"
#include "engine/names.h"
#include "engine/value.h"

namespace orvane::engine::native {

// Translates field type codes to SQLite's declared column types and back, and settles a field
// definition before it is stored. normaliseField checks a definition and fixes its size, scale and
// attributes; declaredType then writes the column type from them. mapDeclaredType reads a type
// back by testing its upper-case name against whole words, prefixes and fragments, and the first
// match wins. The two directions have to agree: a type written here must map back to the same
// code, so a change to one side needs a look at the other. The size of a Binary field is not in
// its declared type and does not come back this way.
std::string declaredType(const FieldDef& f)
{
    switch (f.type) {
    case type::Boolean: return "BOOLEAN";
    case type::Byte: return "TINYINT";
    case type::Integer: return "SMALLINT";
    case type::Long: return "INTEGER";
    case type::BigInt: return "BIGINT";
    case type::Decimal: return "DECIMAL TEXT(" + std::to_string(f.size) + "," + std::to_string(f.scale) + ")";
    case type::Currency: return "DECIMAL(19,4)";
    case type::Single: return "FLOAT(24)";
    case type::Double: return "DOUBLE";
    case type::DateTime: return "DATETIME";
    case type::Text: return "VARCHAR(" + std::to_string(f.size) + ") COLLATE NOCASE";
    case type::Binary: return "BLOB";
    case type::Memo: return "TEXT COLLATE NOCASE";
    default: fail(ErrorCode::InvalidFieldType, "The field " + quote(f.name) + " has a type that cannot be stored.");
    }
}

namespace {

bool has(const std::string& s, std::string_view word) { return s.find(word) != std::string::npos; }

// The first number in parentheses: VARCHAR(40) gives 40, FLOAT(24) 24.
int firstArgument(const std::string& s, int fallback)
{
    auto open = s.find('(');
    if (open == std::string::npos) return fallback;
    int n = 0;
    bool any = false;
    // Digits must follow the parenthesis directly; a space there gives the fallback.
    for (auto i = open + 1; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        n = n * 10 + (s[i] - '0');
        any = true;
        // Stops long before an int could overflow. The number returned is then still far above any
        // text size, so VARCHAR(99999999999) becomes a Memo.
        if (n > 1000000) break;
    }
    return any ? n : fallback;
}

bool startsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

// The second number in parentheses: DECIMAL TEXT(28,4) gives 4.
int secondArgument(const std::string& s, int fallback)
{
    // Without a parenthesis the search starts at npos and finds no comma, which leads to the
    // fallback.
    auto comma = s.find(',', s.find('('));
    if (comma == std::string::npos) return fallback;
    // Puts a parenthesis before the rest so that firstArgument can read it: "DECIMAL TEXT(28,4)"
    // becomes "(4)" and gives 4.
    return firstArgument("(" + s.substr(comma + 1), fallback);
}

} // namespace

MappedType mapDeclaredType(std::string_view declared)
{
    std::string s = upperAscii(declared);
    // Drop what follows the type name itself (COLLATE ..., NOT NULL ...).
    auto cut = s.find(" COLLATE");
    if (cut != std::string::npos) s.resize(cut);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);

    // For types whose declaration carries no size of use here, the size comes from the code.
    auto code = [](int t) { return MappedType{t, type::fixedSize(t)}; };
    if (s.empty()) return code(type::Memo);  // no declared type: any value, shown as text
    if (startsWith(s, "BOOL") || s == "BIT" || s == "LOGICAL" || s == "YESNO") return code(type::Boolean);
    if (startsWith(s, "TINYINT") || s == "BYTE" || s == "UNSIGNED TINYINT") return code(type::Byte);
    if (startsWith(s, "SMALLINT") || s == "INT2" || s == "SHORT") return code(type::Integer);
    if (startsWith(s, "BIGINT") || s == "INT8" || startsWith(s, "UNSIGNED BIG INT")) return code(type::BigInt);
    // Must stand before the DECIMAL test below, which would otherwise turn exact decimals into
    // Currency.
    if (startsWith(s, "DECIMAL TEXT")) {
        // Foreign or damaged arguments are brought into range: (40,35) gives precision 28 and
        // scale 28, and no arguments give 28 and 0.
        int precision = std::clamp(firstArgument(s, maxDecimalPrecision), 1, maxDecimalPrecision);
        return MappedType{type::Decimal, precision, std::clamp(secondArgument(s, 0), 0, precision)};
    }
    // The arguments are ignored, so DECIMAL(10,2) is Currency just as DECIMAL(19,4) is.
    if (startsWith(s, "DECIMAL") || startsWith(s, "NUMERIC") || has(s, "MONEY") || startsWith(s, "CURRENCY"))
        return code(type::Currency);
    if (has(s, "DATE") || has(s, "TIME")) return code(type::DateTime);
    // Looks for INT anywhere in the name, so TINYINT, SMALLINT and BIGINT have to be caught above
    // or they would all become Long.
    if (has(s, "INT")) return code(type::Long);  // INTEGER, INT, MEDIUMINT
    // FLOAT(24) gives Single and FLOAT(53) Double; without an argument 53 is assumed.
    if (startsWith(s, "FLOAT")) return code(firstArgument(s, 53) <= 24 ? type::Single : type::Double);
    if (startsWith(s, "SINGLE") || s == "FLOAT4") return code(type::Single);
    if (has(s, "REAL") || has(s, "DOUB") || has(s, "FLOA")) return code(type::Double);
    if (has(s, "BLOB") || has(s, "BINARY") || has(s, "BYTEA") || has(s, "IMAGE") || has(s, "RAW"))
        return code(type::Binary);
    if (has(s, "CHAR") || has(s, "STRING")) {
        int n = firstArgument(s, 0);
        // VARCHAR(40) gives Text of size 40. A missing size or one above the limit, as in
        // VARCHAR(1000), gives a Memo, which has no such limit.
        if (n >= 1 && n <= maxTextSize) return MappedType{type::Text, n};
        return code(type::Memo);
    }
    if (has(s, "TEXT") || has(s, "CLOB") || has(s, "MEMO")) return code(type::Memo);
    // SQLite gives every other name numeric affinity.
    return code(type::Double);
}

// Works on a copy and leaves the caller's definition alone. A wrong Text or Decimal size is
// refused, but a Binary size out of range is turned into 0, which means no limit.
FieldDef normaliseField(const FieldDef& field)
{
    checkName(field.name, "field");
    FieldDef f = field;
    if (f.type == type::FixedBinary)
        fail(ErrorCode::InvalidFieldType, "The field " + quote(f.name) +
                                              " cannot have type code 9: that type is reserved and is never created.");
    if (!type::valid(f.type))
        fail(ErrorCode::InvalidFieldType,
             "The field " + quote(f.name) + " has the unknown type code " + std::to_string(f.type) + ".");
    if (f.type == type::Text) {
        if (f.size < 1 || f.size > maxTextSize)
            fail(ErrorCode::InvalidSize, "The Text field " + quote(f.name) + " must have a size from 1 to 255, not " +
                                             std::to_string(f.size) + ".");
    } else if (f.type == type::Decimal) {
        if (f.size < 1 || f.size > maxDecimalPrecision || f.scale < 0 || f.scale > f.size)
            fail(ErrorCode::InvalidSize, "The Decimal field " + quote(f.name) +
                                             " must have a precision from 1 to 28 and a scale from 0 to its precision, not " +
                                             std::to_string(f.size) + " and " + std::to_string(f.scale) + ".");
    } else if (f.type == type::Binary) {
        // A Binary field of a size (1 to 255 bytes, as an Access Binary field
        // has) holds at most that many bytes and can be indexed; without one
        // it holds any number (OLE objects).
        if (f.size < 0 || f.size > maxTextSize) f.size = 0;
    } else {
        f.size = type::fixedSize(f.type);  // the size of a fixed type is the type's own, whatever was passed
    }
    // Clears a scale left over from another type, so that only Decimal fields carry one.
    if (f.type != type::Decimal) f.scale = 0;
    // Other attribute bits are dropped silently. Doing this before the counter test is fine
    // because the counter bit itself is kept.
    f.attributes &= attr::Counter;  // the only attribute a stored field keeps
    if (f.isCounter() && f.type != type::Long)
        fail(ErrorCode::CounterNotAllowed,
             "The field " + quote(f.name) + " cannot be a counter: only Long Integer fields can count.");
    return f;
}

} // namespace orvane::engine::native
