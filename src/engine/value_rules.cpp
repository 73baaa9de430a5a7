// Conversion of values to what a field stores, with range and size checks.
#include "engine/value_rules.h"

#include <cmath>
#include <limits>

#include "engine/decimal_text.h"
#include "engine/error.h"
#include "engine/value_text.h"

namespace orvane::engine {
namespace {

// Turns a value, or raw text, into the form a field stores, and throws an Error that names the
// field when it cannot. coerceToField and coerceTextToField call each other: text meant for a
// field that is not Text or Memo goes to the second, which parses it and passes most results back
// to the first for the checks of range and kind. Decimal is handled apart, because its stored form
// is itself text. Null passes through unchanged, and text that is blank becomes null except in
// Text and Memo fields.
[[noreturn]] void mismatch(const Value& v, const FieldDef& f)
{
    fail(ErrorCode::TypeConversion, "A " + std::string(kindName(v.kind())) + " value cannot be stored in the field " +
                                        quote(f.name) + ".");
}

[[noreturn]] void overflow(const FieldDef& f)
{
    fail(ErrorCode::NumericOverflow, "The value is out of range for the field " + quote(f.name) + ".");
}

// The limits start as those of Long and are narrowed for Byte and Integer. BigInt leaves before
// the comparison, since every 64-bit value fits it. For a Byte, 255 is returned and 256 throws.
std::int64_t integerRangeCheck(std::int64_t i, const FieldDef& f)
{
    std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    if (f.type == type::Byte) lo = 0, hi = 255;
    if (f.type == type::Integer) lo = -32768, hi = 32767;
    if (f.type == type::BigInt) return i;
    if (i < lo || i > hi) overflow(f);
    return i;
}

// A whole number from any numeric kind, or nothing when it has a fraction.
bool wholeNumber(const Value& v, const FieldDef& f, std::int64_t& out)
{
    switch (v.kind()) {
    case Value::Kind::Boolean: out = v.asBoolean() ? -1 : 0; return true;
    case Value::Kind::Integer: out = v.asInteger(); return true;
    case Value::Kind::Currency:
        // A currency is an integer count of its smallest unit, so the remainder is its fraction.
        // At 10000 units to one, 12.5 is 125000 and leaves 5000, which is refused; 12 is 120000
        // and gives 12.
        if (v.asCurrency().scaled % Currency::scale != 0) return false;
        out = v.asCurrency().scaled / Currency::scale;
        return true;
    case Value::Kind::Single:
    case Value::Kind::Double: {
        double d = v.kind() == Value::Kind::Single ? v.asSingle() : v.asDouble();
        if (!std::isfinite(d) || d != std::floor(d)) return false;
        // Must come before the cast: converting a double outside the 64-bit range is undefined.
        // The limit sits a little below 2^63, which is about 9.22e18.
        if (std::fabs(d) > 9.2e18) overflow(f);
        out = static_cast<std::int64_t>(d);
        return true;
    }
    // False also covers kinds that are no numbers, such as dates and bytes, so the caller has to
    // look at the kind to choose its error.
    default: return false;
    }
}

// A date yields its serial number here, so a caller whose field does not take dates has to refuse
// them itself. Null, text and bytes end in a mismatch.
double asReal(const Value& v, const FieldDef& f)
{
    switch (v.kind()) {
    case Value::Kind::Boolean: return v.asBoolean() ? -1.0 : 0.0;
    case Value::Kind::Integer: return static_cast<double>(v.asInteger());
    case Value::Kind::Currency: return static_cast<double>(v.asCurrency().scaled) / Currency::scale;
    case Value::Kind::Single: return v.asSingle();
    case Value::Kind::Double: return v.asDouble();
    case Value::Kind::DateTime: return v.asDateTime().serial;
    default: mismatch(v, f);
    }
}

// A value as a Decimal field holds it: canonical decimal text that fits the
// field's precision and scale.
Value decimalValue(const Value& v, const FieldDef& f)
{
    std::string text;
    switch (v.kind()) {
    // Booleans need their own case because toText prints true as "1", while true as a number is -1
    // throughout these conversions.
    case Value::Kind::Boolean: text = v.asBoolean() ? "-1" : "0"; break;
    case Value::Kind::Integer:
    case Value::Kind::Currency:
    case Value::Kind::Single:
    case Value::Kind::Double:
        if ((v.kind() == Value::Kind::Single || v.kind() == Value::Kind::Double) && !std::isfinite(asReal(v, f)))
            overflow(f);
        text = toText(v);
        break;
    case Value::Kind::Text:
        if (v.asText().find_first_not_of(' ') == std::string::npos) return Value();  // as parseText gives
        text = v.asText();
        break;
    default: mismatch(v, f);
    }
    std::string canonical;
    if (!parseDecimal(text, canonical))
        fail(ErrorCode::TypeConversion, "The text " + quote(text) + " is not a valid value for the field " + quote(f.name) + ".");
    // Text that cannot be read as a decimal is a TypeConversion error; a readable number that does
    // not fit the field is a NumericOverflow. The fit is therefore tested second, on the canonical
    // text.
    if (!fitDecimal(canonical, f.size, f.scale)) overflow(f);
    return Value::text(canonical);
}

} // namespace

std::size_t textLength(std::string_view s)
{
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted. "é" is the two bytes C3
    // A9, and only C3 adds to the total.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

Value::Kind storageKind(int typeCode)
{
    switch (typeCode) {
    case type::Boolean: return Value::Kind::Boolean;
    case type::Byte:
    case type::Integer:
    case type::Long:
    case type::BigInt: return Value::Kind::Integer;
    case type::Currency: return Value::Kind::Currency;
    case type::Single: return Value::Kind::Single;
    case type::Double: return Value::Kind::Double;
    case type::DateTime: return Value::Kind::DateTime;
    case type::Text:
    case type::Memo:
    case type::Decimal: return Value::Kind::Text;
    // FixedBinary and Binary end here, and so does a code that is not listed: it gets no error,
    // whereas coerceToField throws InvalidFieldType for it.
    default: return Value::Kind::Bytes;
    }
}

namespace {

// A Text field's size, in characters, over the text.
void requireTextFits(std::string_view text, const FieldDef& f)
{
    // A size of zero or less sets no limit, and a Memo is never measured. The count is in
    // characters: "éé" fits a size of 2 although it takes four bytes.
    if (f.type == type::Text && f.size > 0 && textLength(text) > static_cast<std::size_t>(f.size))
        fail(ErrorCode::TextTooLong, "The text is " + std::to_string(textLength(text)) +
                                         " characters long; the field " + quote(f.name) + " holds at most " +
                                         std::to_string(f.size) + ".");
}

// A whole number written plainly ("-12", "007"): digits after an optional
// minus, few enough that they cannot overflow. What parseText gives for it.
bool plainWholeNumber(std::string_view text, std::int64_t& out)
{
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // Eighteen digits reach at most 10^18 - 1, well inside 64 bits, so neither the sum nor the
    // negation can overflow. Longer text, or text with spaces, a plus or a point, is left to
    // parseText.
    if (text.empty() || text.size() > 18) return false;
    std::int64_t i = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        i = i * 10 + (c - '0');
    }
    // Written only on success, so a false return leaves the caller's number as it was.
    out = negative ? -i : i;
    return true;
}

} // namespace

Value coerceTextToField(std::string_view text, const FieldDef& f)
{
    if (f.type == type::Text || f.type == type::Memo) {
        // Checked as the text it is, so that it is copied once.
        requireTextFits(text, f);
        return Value::text(std::string(text));
    }
    // coerceToField tests for Decimal before it tests for text. Were that order reversed, the two
    // functions would call each other without end.
    if (f.type == type::Decimal) return coerceToField(Value::text(std::string(text)), f);
    std::int64_t whole = 0;
    if ((f.type == type::Byte || f.type == type::Integer || f.type == type::Long || f.type == type::BigInt) &&
        plainWholeNumber(text, whole))
        return Value::integer(integerRangeCheck(whole, f));
    // parseText knows only the type, not the field, so its conversion and overflow errors are
    // replaced by ones that name the field. Errors raised by coerceToField inside the block take
    // the same path.
    try {
        Value v = parseText(text, f.type);
        // A parsed number or date of the field's own kind needs no conversion.
        if ((f.type == type::Double && v.kind() == Value::Kind::Double) ||
            (f.type == type::DateTime && v.kind() == Value::Kind::DateTime))
            return v;
        // What parseText returns for the types left here is null or a value of a kind other than
        // Text, so this call does not come back to this function.
        return coerceToField(v, f);
    } catch (const Error& e) {
        if (e.code() == ErrorCode::TypeConversion)
            fail(ErrorCode::TypeConversion,
                 "The text " + quote(text) + " is not a valid value for the field " + quote(f.name) + ".");
        if (e.code() == ErrorCode::NumericOverflow) overflow(f);
        // Other errors, such as the one for an unknown type code, pass on unchanged.
        throw;
    }
}

Value coerceToField(const Value& v, const FieldDef& f)
{
    // Null has to leave first, because most branches below would reject its kind as a mismatch.
    if (v.isNull()) return v;
    if (f.type == type::Decimal) return decimalValue(v, f);
    if (v.kind() == Value::Kind::Text && f.type != type::Text && f.type != type::Memo)
        return coerceTextToField(v.asText(), f);
    switch (f.type) {
    case type::Boolean:
        switch (v.kind()) {
        case Value::Kind::Boolean: return v;
        // Any number other than zero counts as true, so 2 and 0.5 both give true.
        case Value::Kind::Integer: return Value::boolean(v.asInteger() != 0);
        case Value::Kind::Currency: return Value::boolean(v.asCurrency().scaled != 0);
        case Value::Kind::Single: return Value::boolean(v.asSingle() != 0);
        case Value::Kind::Double: return Value::boolean(v.asDouble() != 0);
        default: mismatch(v, f);
        }
    case type::Byte:
    case type::Integer:
    case type::Long:
    case type::BigInt: {
        std::int64_t i = 0;
        if (!wholeNumber(v, f, i)) {
            // wholeNumber fails for two reasons. A numeric kind, such as the Double 2.5, gets the
            // message about its fraction; other kinds get the general mismatch.
            if (v.kind() == Value::Kind::Single || v.kind() == Value::Kind::Double || v.kind() == Value::Kind::Currency)
                fail(ErrorCode::TypeConversion,
                     "The field " + quote(f.name) + " holds whole numbers only; " + toText(v) + " has a fraction.");
            mismatch(v, f);
        }
        return Value::integer(integerRangeCheck(i, f));
    }
    case type::Currency: {
        if (v.kind() == Value::Kind::Currency) return v;
        if (v.kind() == Value::Kind::Integer) {
            std::int64_t i = v.asInteger();
            // The limits are divided instead of multiplying first, since the product could
            // overflow before it was tested. At a scale of 10000 the largest whole amount accepted
            // is 922337203685477.
            if (i > std::numeric_limits<std::int64_t>::max() / Currency::scale ||
                i < std::numeric_limits<std::int64_t>::min() / Currency::scale)
                overflow(f);
            return Value::currency(Currency{i * Currency::scale});
        }
        if (v.kind() == Value::Kind::Boolean) return Value::currency(Currency{v.asBoolean() ? -Currency::scale : 0});
        double d = asReal(v, f);
        Currency c;
        // asReal accepts a date and returns its serial, so the date is refused here before that
        // number can become money.
        if (v.kind() == Value::Kind::DateTime) mismatch(v, f);
        // Going through the shortest decimal text keeps amounts exact: 12.34 reads as "12.34" and
        // becomes 123400. This fails when there are more than four decimals, a scientific form or
        // too large an amount, which the lines below tell apart.
        if (!parseCurrency(toText(v), c)) {
            if (std::fabs(d) >= 9.2e14) overflow(f);
            // More than four decimals: round to the nearest ten-thousandth, as a
            // conversion from a binary fraction must.
            double scaled = std::nearbyint(d * Currency::scale);
            // For 1.23456 the product is about 12345.6, which rounds to 12346 and is stored as
            // 1.2346.
            return Value::currency(Currency{static_cast<std::int64_t>(scaled)});
        }
        return Value::currency(c);
    }
    case type::Single: {
        if (v.kind() == Value::Kind::DateTime) mismatch(v, f);
        double d = asReal(v, f);
        // Compared as a double, before narrowing, because a cast beyond the range of float is
        // undefined. Infinity counts as out of range too.
        if (std::fabs(d) > std::numeric_limits<float>::max()) overflow(f);
        return Value::single(static_cast<float>(d));
    }
    case type::Double:
        if (v.kind() == Value::Kind::DateTime) mismatch(v, f);
        return Value::real(asReal(v, f));
    case type::DateTime:
        if (v.kind() == Value::Kind::DateTime) return v;
        if (v.kind() == Value::Kind::Double || v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Single) {
            double d = asReal(v, f);
            // NaN needs the isfinite test, since both comparisons with it are false and would let
            // it through.
            if (!std::isfinite(d) || d < -657434 || d > 2958465.99999) overflow(f);
            return Value::dateTime(DateTime{d});
        }
        mismatch(v, f);
    case type::Text:
    case type::Memo: {
        // The comma expression only gives this branch the type Value; mismatch throws before `v`
        // is used. Booleans become "1" or "0" here, as toText prints them.
        Value t = v.kind() == Value::Kind::Text ? v
                  : v.kind() == Value::Kind::Bytes ? (mismatch(v, f), v)
                                                   : Value::text(toText(v));
        requireTextFits(t.asText(), f);
        return t;
    }
    case type::FixedBinary:
    case type::Binary:
        if (v.kind() != Value::Kind::Bytes) mismatch(v, f);
        // Measured in bytes, not characters, and a size of zero or less sets no limit.
        if (f.size > 0 && v.asBytes().size() > static_cast<std::size_t>(f.size))
            fail(ErrorCode::ValueDoesNotFit, "The value is " + std::to_string(v.asBytes().size()) +
                                                 " bytes long; the field " + quote(f.name) + " holds at most " +
                                                 std::to_string(f.size) + ".");
        return v;
    default:
        fail(ErrorCode::InvalidFieldType, "The field " + quote(f.name) + " has the unknown type code " +
                                              std::to_string(f.type) + ".");
    }
}

} // namespace orvane::engine
