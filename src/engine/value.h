// Values of fields and expressions, and the field type codes 1 to 12.
//
// A Value is one of: null, Boolean, integer (64-bit; Byte, Integer and Long
// Integer fields), currency (exact, in ten-thousandths), single, double,
// date/time, text (UTF-8) and bytes. The field type code says how a value is
// stored; the kind says what the value holds.
//
// Large Number (BigInt) fields hold integers, the whole 64-bit range. Decimal
// fields hold text in the canonical decimal form of decimal_text.h ("-1234.5678",
// "0", "50.325"): every digit of up to 28 is kept, which no binary number can.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::engine {

// The engine's field type codes.
namespace type {
constexpr int Boolean = 1;
constexpr int Byte = 2;
constexpr int Integer = 3;
constexpr int Long = 4;
constexpr int Currency = 5;
constexpr int Single = 6;
constexpr int Double = 7;
constexpr int DateTime = 8;
constexpr int FixedBinary = 9;  // reserved: shown, never created
constexpr int Text = 10;
constexpr int Binary = 11;
constexpr int Memo = 12;
// Types beyond the first twelve, for values that none of those holds
// exactly: 64-bit integers and exact decimals of up to 28 digits.
constexpr int BigInt = 16;
constexpr int Decimal = 20;
constexpr bool valid(int code) { return (code >= Boolean && code <= Memo) || code == BigInt || code == Decimal; }
// A Decimal field made without a precision has 18 digits, all of them whole.
constexpr int defaultDecimalPrecision = 18;

// The one table of the type codes: the name the windows and orvane-cli
// show, and the size in bytes of the types of fixed size (0 for Text,
// Binary and Memo, whose size is the field's own).
struct TypeRow {
    int code;
    std::string_view name;
    int fixedSize;
};
inline constexpr TypeRow table[] = {
    {Boolean, "Boolean", 1},  {Byte, "Byte", 1},         {Integer, "Integer", 2},         {Long, "Long Integer", 4},
    {Currency, "Currency", 8}, {Single, "Single", 4},    {Double, "Double", 8},           {DateTime, "Date/Time", 8},
    {FixedBinary, "<Reserved>", 0}, {Text, "Text", 0},   {Binary, "Binary", 0},           {Memo, "Memo", 0},
    {BigInt, "Large Number", 8},    {Decimal, "Decimal", 0},  // a Decimal's size is its precision
};
constexpr const TypeRow* row(int code)
{
    for (const TypeRow& r : table)
        if (r.code == code) return &r;
    return nullptr;
}
// "Boolean" ... "Memo", "<Reserved>" for 9; empty for a code not in the table.
constexpr std::string_view name(int code) { return row(code) ? row(code)->name : std::string_view{}; }
// The size in bytes of a type of fixed size; 0 for Text, Binary, Memo and
// Decimal.
constexpr int fixedSize(int code) { return row(code) ? row(code)->fixedSize : 0; }
} // namespace type

// Field attribute bits.
namespace attr {
constexpr int Counter = 16;
// A field whose values are the stored results of an expression (a calculated
// field of an Access file): read-only. Native databases keep only Counter.
constexpr int Calculated = 32;
// The complex fields of .accdb files: the values sit in rows of a hidden
// table, and the field reads as a Memo that sums them up (the attachments'
// file names, or the values, joined by "; "). Read-only.
constexpr int Attachment = 64;
constexpr int MultiValued = 128;
}

namespace type {
// The type name a field shows: its type's, or the complex field's kind.
constexpr std::string_view shownName(int code, int attributes)
{
    if (attributes & attr::Attachment) return "Attachment";
    if (attributes & attr::MultiValued) return "Multi-valued";
    return name(code);
}
} // namespace type

// Currency: a signed count of ten-thousandths, so 1.5 is {15000}.
struct Currency {
    std::int64_t scaled = 0;
    static constexpr std::int64_t scale = 10000;
    friend bool operator==(Currency, Currency) = default;
    friend auto operator<=>(Currency, Currency) = default;
};

// Date/time as a serial number of days since 1899-12-30 00:00:00; the fraction
// is the time of day. Unlike the OLE convention, the number is linear also
// before 1899 (-1.25 is 1899-12-28 18:00), so arithmetic and comparison work.
struct DateTime {
    double serial = 0;
    friend bool operator==(DateTime, DateTime) = default;
    friend auto operator<=>(DateTime, DateTime) = default;
};

struct Null {
    friend bool operator==(Null, Null) = default;
};

using Bytes = std::vector<std::uint8_t>;

class Value {
public:
    enum class Kind { Null, Boolean, Integer, Currency, Single, Double, DateTime, Text, Bytes };

    Value() = default;
    Value(Null) {}
    static Value boolean(bool b) { return Value(Data(std::in_place_index<1>, b)); }
    static Value integer(std::int64_t i) { return Value(Data(std::in_place_index<2>, i)); }
    static Value currency(Currency c) { return Value(Data(std::in_place_index<3>, c)); }
    static Value single(float f) { return Value(Data(std::in_place_index<4>, f)); }
    static Value real(double d) { return Value(Data(std::in_place_index<5>, d)); }
    static Value dateTime(DateTime d) { return Value(Data(std::in_place_index<6>, d)); }
    static Value text(std::string s) { return Value(Data(std::in_place_index<7>, std::move(s))); }
    static Value bytes(Bytes b) { return Value(Data(std::in_place_index<8>, std::move(b))); }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return data_.index() == 0; }

    // Accessors; each requires the matching kind.
    bool asBoolean() const { return std::get<1>(data_); }
    std::int64_t asInteger() const { return std::get<2>(data_); }
    Currency asCurrency() const { return std::get<3>(data_); }
    float asSingle() const { return std::get<4>(data_); }
    double asDouble() const { return std::get<5>(data_); }
    DateTime asDateTime() const { return std::get<6>(data_); }
    const std::string& asText() const { return std::get<7>(data_); }
    const Bytes& asBytes() const { return std::get<8>(data_); }

    // Makes this an empty text and returns it to be filled, keeping the
    // storage of the text it held: decoding many records into one value
    // then allocates only when a text outgrows the last.
    std::string& textBuffer()
    {
        if (auto* t = std::get_if<7>(&data_)) {
            t->clear();
            return *t;
        }
        return data_.emplace<7>();
    }

    // Exact equality: same kind and same content (text compared byte for
    // byte). Used to detect changed records, not for user comparisons.
    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

private:
    using Data = std::variant<Null, bool, std::int64_t, Currency, float, double, DateTime, std::string, Bytes>;
    explicit Value(Data d) : data_(std::move(d)) {}
    Data data_;
};

// The name of a kind, for error texts ("Text", "Date/Time", ...).
std::string_view kindName(Value::Kind kind);

} // namespace orvane::engine
