// Field types and field values of xBase records. Numbers are stored as
// right-aligned decimal text, dates as YYYYMMDD, logicals as one letter, memo
// pointers as a block number; Visual FoxPro and dBase 7 add binary types,
// which are read only.
#include "engine/xbase/field_codec.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "engine/datetime.h"
#include "engine/error.h"
#include "engine/powers_of_ten.h"
#include "engine/value_text.h"
#include "engine/names.h"
#include "engine/xbase/code_page.h"
#include "engine/xbase/xbase_description.h"

namespace orvane::engine::xbase {
namespace {

// Julian day number of 1899-12-30, day 0 of the engine's serials.
constexpr double julianDayOfSerialZero = 2415019;

// Room for the text of a numeric or memo-pointer field: their length is one
// descriptor byte.
constexpr int numberBuffer = 256;

// Zero bytes count as blank too, and a field of no bytes is blank.
bool blank(const std::uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    return true;
}

// The stored text of a numeric field, without its padding and the '*' of
// overflowed values.
struct NumberText {
    // Both pointers lead into the record's own bytes, so the text is valid only as long as that
    // buffer is.
    const std::uint8_t* begin;
    const std::uint8_t* end;
    bool empty() const { return begin == end; }
};

// Eight blanks at `p`: numbers are right-aligned, memo pointers mostly blank.
bool eightBlanks(const std::uint8_t* p)
{
    // The caller must have eight readable bytes at `p`. Copying them avoids an unaligned read, and
    // since all eight must be equal, the byte order of the machine does not matter.
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w == 0x2020202020202020ull;
}

// Skips padding eight bytes at a time while it can, then singly from both ends: "    12.5" leaves
// "12.5". A field full of '*' leaves nothing and so reads as no value.
NumberText trimmedNumber(const std::uint8_t* p, int n)
{
    auto pad = [](std::uint8_t c) { return c == ' ' || c == 0 || c == '*'; };
    const std::uint8_t *b = p, *e = p + n;
    while (e - b >= 8 && eightBlanks(b)) b += 8;
    while (b < e && pad(*b)) ++b;
    while (e > b && pad(e[-1])) --e;
    return {b, e};
}

// The text NUL-terminated in `buf` (numberBuffer bytes), a decimal comma
// read as a point, for the C library and from_chars.
std::size_t copyNumberText(NumberText t, char* buf)
{
    // Clipping at 255 characters leaves room for the closing NUL.
    auto len = std::min(static_cast<std::size_t>(t.end - t.begin), static_cast<std::size_t>(numberBuffer - 1));
    for (std::size_t i = 0; i < len; ++i) buf[i] = t.begin[i] == ',' ? '.' : static_cast<char>(t.begin[i]);
    buf[len] = 0;
    return len;
}

// The form nearly every stored number has: an optional sign, up to 18
// digits with at most one decimal point (or comma). Read here exactly: a
// whole mantissa below 2^53 divided by an exact power of ten is the
// correctly rounded double, as strtod gives. False for any other form.
bool readPlainDecimal(NumberText t, int typeCode, Value& out)
{
    // Reads the first character unchecked, so the text must not be empty; parseNumber makes sure
    // of that.
    const std::uint8_t* q = t.begin;
    bool negative = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    std::uint64_t whole = 0, mantissa = 0;
    int digits = 0, fractionDigits = 0;
    bool point = false, fractionZero = true;
    for (; q < t.end; ++q) {
        auto c = *q;
        if (c >= '0' && c <= '9') {
            // 18 digits stay below 10^18, which fits a signed 64-bit integer, so neither the sum
            // nor the later negation can overflow. Leading zeros count as digits too.
            if (++digits > 18) return false;
            mantissa = mantissa * 10 + (c - '0');
            if (point) {
                ++fractionDigits;
                fractionZero = fractionZero && c == '0';
            } else {
                // Stops following the mantissa at the decimal point. "-12.50" ends with whole 12,
                // mantissa 1250 and two fraction digits: -12.5 as a double, but no value for a
                // whole-number type, whereas "12.00" gives 12.
                whole = mantissa;
            }
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // A lone sign or point is not a number; the slower parser gets it and also finds no value.
    if (digits == 0) return false;
    if (typeCode != type::Double) {
        // Whole numbers only; a fraction other than zeros reads as no value.
        if (!fractionZero) {
            out = Value();
            return true;
        }
        auto v = static_cast<std::int64_t>(whole);
        out = Value::integer(negative ? -v : v);
        return true;
    }
    // Larger mantissas may not be exact as a double, and dividing would then round twice.
    if (mantissa > (std::uint64_t{1} << 53)) return false;
    // At most 18 fraction digits can get here, and powers of ten are exact doubles up to 10^22.
    double d = static_cast<double>(mantissa) / exactPowersOfTen[fractionDigits];
    out = Value::real(negative ? -d : d);
    return true;
}

// Decimal text with an exponent or more digits: what from_chars reads, as
// strtod would without regard to the locale. The C library keeps the rest
// (leading blanks, hexadecimal), in the "C" locale, whatever the program's.
Value parseOtherNumber(NumberText t, int typeCode)
{
    // Tries from_chars first, as an integer where the type is whole and then as a double, and
    // falls back on the C library. Each attempt must use up the whole text, or the next one is
    // tried.
    char buf[numberBuffer];
    std::size_t n = copyNumberText(t, buf);
    // from_chars accepts no leading plus sign, so it is stepped over.
    const char* b = buf[0] == '+' ? buf + 1 : buf;
    const char* e = buf + n;
    auto plain = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'; };
    if (b < e && b[0] != '+' && std::all_of(b, e, plain)) {
        if (typeCode != type::Double) {
            std::int64_t i = 0;
            // Reads 19-digit integers exactly, which a double could not. "1e3" stops at the 'e'
            // here, and the double below turns it into the integer 1000.
            auto r = std::from_chars(b, e, i);
            if (r.ec == std::errc() && r.ptr == e) return Value::integer(i);
        }
        double d = 0;
        auto r = std::from_chars(b, e, d);
        if (r.ec == std::errc() && r.ptr == e) {
            if (!std::isfinite(d)) return Value();
            if (typeCode != type::Double) {
                // 9e18 lies below 2^63, about 9.22e18, so the cast cannot overflow.
                if (d == std::floor(d) && std::fabs(d) < 9e18) return Value::integer(static_cast<std::int64_t>(d));
                return Value();
            }
            return Value::real(d);
        }
    }
    // Created once, on first use, and kept for all later calls.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    if (typeCode != type::Double) {
        // strtoll_l reports overflow through errno and leaves it alone on success, so an old value
        // must be cleared first.
        errno = 0;
        long long i = strtoll_l(buf, &end, 10, cLocale);
        if (end && *end == 0 && errno == 0) return Value::integer(i);
    }
    double d = strtod_l(buf, &end, cLocale);
    if (!end || *end != 0 || !std::isfinite(d)) return Value();  // unreadable digits read as no value
    if (typeCode != type::Double) {
        if (d == std::floor(d) && std::fabs(d) < 9e18) return Value::integer(static_cast<std::int64_t>(d));
        return Value();
    }
    return Value::real(d);
}

// The test for empty text comes first because readPlainDecimal needs a character. Its true result
// may still be no value, which is final and not retried.
Value parseNumber(NumberText t, int typeCode)
{
    if (t.empty()) return Value();
    Value v;
    if (readPlainDecimal(t, typeCode, v)) return v;
    return parseOtherNumber(t, typeCode);
}

// A memo field's block number as decimal text; 0 for none or unreadable.
std::uint32_t memoBlockNumber(NumberText t)
{
    if (t.empty()) return 0;
    std::size_t n = static_cast<std::size_t>(t.end - t.begin);
    // Nine digits reach at most 999999999, which fits 32 bits, so the loop needs no overflow
    // check.
    if (n <= 9 && std::all_of(t.begin, t.end, [](std::uint8_t c) { return c >= '0' && c <= '9'; })) {
        std::uint32_t v = 0;
        for (const std::uint8_t* q = t.begin; q < t.end; ++q) v = v * 10 + static_cast<std::uint32_t>(*q - '0');
        return v;
    }
    char buf[numberBuffer];
    copyNumberText(t, buf);
    char* end = nullptr;
    unsigned long v = std::strtoul(buf, &end, 10);
    return (!end || *end != 0) ? 0 : static_cast<std::uint32_t>(v);
}

// dBase 7 stores numbers big-endian with the sign bit flipped, so that they
// sort as bytes.
std::uint64_t flippedBe64(const std::uint8_t* p)
{
    // A set top bit marks a number that is not negative, and only that bit is flipped back; for a
    // negative one every bit is inverted. Stored C0 00 ... 00 becomes 40 00 ... 00, the double
    // 2.0, and stored 3F FF ... FF becomes C0 00 ... 00, which is -2.0.
    std::uint8_t b[8];
    std::memcpy(b, p, 8);
    if (b[0] & 0x80) {
        b[0] ^= 0x80;
    } else {
        for (auto& x : b) x = static_cast<std::uint8_t>(~x);
    }
    // Assembled by shifts from the highest byte down, so the result is the same on any machine.
    std::uint64_t v = 0;
    for (auto x : b) v = (v << 8) | x;
    return v;
}

double asDouble(std::uint64_t bits)
{
    double d;
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Gives "N(8,2)", or "N(6)" when there are no decimals, for error messages.
std::string numberShape(const FieldDescriptor& d)
{
    std::string s(1, d.type);
    s += '(';
    s += std::to_string(d.length);
    if (d.decimals) {
        s += ',';
        s += std::to_string(d.decimals);
    }
    s += ')';
    return s;
}

// Never returns, so the cases of storedField that call it need no break.
[[noreturn]] void invalidType(const FieldDef& f, const std::string& why)
{
    fail(ErrorCode::InvalidFieldType, "The field " + quote(f.name) + " cannot be stored: " + why);
}

} // namespace

// Chooses the engine type from the descriptor alone. It is not the exact reverse of storedField:
// an Integer is stored as N(6) and comes back as Long, a Long as N(11) and comes back as Double.
FieldDef engineField(const FieldDescriptor& d, const VersionInfo& version)
{
    FieldDef f;
    f.name = d.name;
    switch (d.type) {
    case 'C':
    // Text returns early because its size is the stored length; the other types take their fixed
    // size at the end.
    case 'V': f.type = type::Text; f.size = d.length; return f;
    case 'N':
        // Sized so that every value fits: 4 digits reach 9999, 9 digits reach 999999999, below the
        // 32-bit limit of 2147483647. Anything longer becomes a Double.
        f.type = d.decimals > 0 ? type::Double : d.length <= 4 ? type::Integer : d.length <= 9 ? type::Long : type::Double;
        break;
    case 'F':
    case 'O': f.type = type::Double; break;
    // The letter B is an 8-byte double in Visual FoxPro and a memo pointer elsewhere. isMemoType
    // makes the same distinction, and the two must agree.
    case 'B': f.type = version.visualFoxPro ? type::Double : type::Binary; break;
    case 'L': f.type = type::Boolean; break;
    case 'D':
    case 'T':
    case '@': f.type = type::DateTime; break;
    case 'M': f.type = type::Memo; break;
    case 'I': f.type = type::Long; break;
    case '+': f.type = type::Long; f.attributes = attr::Counter; break;
    case 'Y': f.type = type::Currency; break;
    default: f.type = type::Binary; break;  // G, P, W, Q and types Orvane does not know: their bytes
    }
    f.size = type::fixedSize(f.type);
    return f;
}

// decodeField asks this to decide between a block number and a value held in the record.
bool isMemoType(char t, const VersionInfo& version)
{
    return t == 'M' || t == 'G' || t == 'P' || t == 'W' || (t == 'B' && !version.visualFoxPro);
}

std::string storedFieldName(const std::string& name)
{
    checkName(name, "field", description().names.field);
    std::string upper = name;
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Fills in name, type, length and decimals only. The offset stays 0 and has to be set before
// buildDbfHeader, which writes it. The name is taken as given, without the upper-casing of
// storedFieldName.
FieldDescriptor storedField(const FieldDef& f, Dialect dialect)
{
    if (f.isCounter())
        fail(ErrorCode::CounterNotAllowed, "The field " + quote(f.name) + " cannot be a counter: " +
                                               std::string(dialectName(dialect)) + " tables have no counter fields.");
    FieldDescriptor d;
    d.name = f.name;
    bool dBase3 = dialect == Dialect::DBase3;
    auto numeric = [&](char t, int length, int decimals) {
        d.type = t;
        d.length = length;
        d.decimals = decimals;
    };
    switch (f.type) {
    case type::Boolean: numeric('L', 1, 0); break;
    case type::Byte: numeric('N', 3, 0); break;
    // The widths leave room for the sign: "-32768" takes 6 places and "-2147483648" takes 11.
    case type::Integer: numeric('N', 6, 0); break;
    case type::Long: numeric('N', 11, 0); break;
    case type::Currency: numeric('N', 20, 4); break;
    case type::Single:
    // dBase III gets N because the F type is not part of its format.
    case type::Double: numeric(dBase3 ? 'N' : 'F', 20, 6); break;
    case type::DateTime: numeric('D', 8, 0); break;
    case type::Text:
        if (f.size < 1 || f.size > 254)
            fail(ErrorCode::InvalidSize, "The Text field " + quote(f.name) + " has the size " + std::to_string(f.size) +
                                             ": character fields of xBase tables hold 1 to 254 characters.");
        numeric('C', f.size, 0);
        break;
    case type::Memo: numeric('M', 10, 0); break;
    case type::Binary:
        if (dBase3) invalidType(f, "dBase III tables have no binary fields.");
        numeric(isFoxPro(dialect) ? 'G' : 'B', 10, 0);
        break;
    case type::FixedBinary: invalidType(f, "the type code 9 is reserved.");
    // Numeric fields of xBase tables hold at most 20 characters, read back as
    // binary numbers: neither every 64-bit integer nor 28 exact digits fit.
    case type::BigInt:
        invalidType(f, std::string(dialectName(dialect)) + " tables have no Large Number fields (64-bit integers).");
    case type::Decimal:
        invalidType(f, std::string(dialectName(dialect)) + " tables have no Decimal fields (exact decimals of up to 28 digits).");
    default: invalidType(f, "the type code " + std::to_string(f.type) + " is not a field type.");
    }
    return d;
}

namespace {

// Data that does not fit the type, such as a wrong length or an impossible date, gives an empty
// value instead of an error, so one bad field does not stop the reading of a record.
Value decodeScalar(const FieldDescriptor& d, const FieldDef& f, const VersionInfo& version, const std::uint8_t* p)
{
    const int n = d.length;
    switch (d.type) {
    case 'N':
    // The engine type, not the letter, decides whether the text is read as a whole number or a
    // double.
    case 'F': return parseNumber(trimmedNumber(p, n), f.type);
    case 'L':
        switch (p[0]) {
        case 'T': case 't': case 'Y': case 'y': return Value::boolean(true);
        case 'F': case 'f': case 'N': case 'n': return Value::boolean(false);
        default: return Value();
        }
    case 'D': {
        // The length is checked first, as the loop below reads exactly eight bytes.
        if (n < 8 || blank(p, n)) return Value();
        int parts[3] = {0, 0, 0};
        const int widths[3] = {4, 2, 2};
        int at = 0;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < widths[k]; ++i, ++at) {
                if (p[at] < '0' || p[at] > '9') return Value();
                parts[k] = parts[k] * 10 + (p[at] - '0');
            }
        }
        // Eight digits may still name no day: 20230230 is refused here.
        if (!validDate(parts[0], parts[1], parts[2])) return Value();
        return Value::dateTime(DateTime{static_cast<double>(daysFromCivil(parts[0], parts[1], parts[2]))});
    }
    case 'I':
    case '+':
        if (n != 4) return Value();
        // Only the sign bit is flipped for integers, even negative ones: 80 00 00 05 is 5 and 7F
        // FF FF FF is -1.
        if (version.dBase7) return Value::integer(static_cast<std::int32_t>(be32(p) ^ 0x80000000u));
        return Value::integer(static_cast<std::int32_t>(le32(p)));
    case 'Y': {
        if (n != 8) return Value();
        std::int64_t v;
        std::memcpy(&v, p, 8);
        return Value::currency(Currency{v});
    }
    case 'B':
    case 'O': {
        if (n != 8) return Value();
        // Outside Visual FoxPro, decodeField has already taken B for a memo, so a B that arrives
        // here holds plain, unflipped bits.
        if (d.type == 'O' || version.dBase7) return Value::real(asDouble(flippedBe64(p)));
        double v;
        std::memcpy(&v, p, 8);
        return Value::real(v);
    }
    case 'T': {
        if (n != 8 || blank(p, n)) return Value();
        std::uint32_t day = le32(p), ms = le32(p + 4);
        if (day == 0) return Value();
        // The first half is a Julian day, the second the milliseconds of that day. Day 2415020
        // with 43200000 ms gives 1 + 0.5 = 1.5, noon on 1899-12-31.
        return Value::dateTime(DateTime{static_cast<double>(day) - julianDayOfSerialZero + ms / 86400000.0});
    }
    case '@': {
        if (n != 8 || blank(p, n)) return Value();
        // Milliseconds since the start of the Julian day count.
        double ms = asDouble(flippedBe64(p));
        if (!std::isfinite(ms) || ms <= 0) return Value();
        return Value::dateTime(DateTime{ms / 86400000.0 - julianDayOfSerialZero});
    }
    default: return Value::bytes(Bytes(p, p + n));
    }
}

} // namespace

// For a memo, `out` is left empty and the block number goes to `memoBlock`, from which the caller
// has to fetch the content. For every other type `memoBlock` is 0.
void decodeField(const FieldDescriptor& d, const FieldDef& f, const VersionInfo& version, const std::uint8_t* p,
                 const CodePage& cp, std::uint32_t& memoBlock, Value& out)
{
    memoBlock = 0;
    const int n = d.length;
    if (isMemoType(d.type, version)) {
        // A pointer of 4 bytes is a binary number; longer ones are decimal text.
        memoBlock = n == 4 ? le32(p) : memoBlockNumber(trimmedNumber(p, n));
        out = Value();
        return;
    }
    if (d.type == 'C' || d.type == 'V') {
        // Only trailing padding goes, eight bytes at a time from the end while possible; leading
        // blanks belong to the text.
        int e = n;
        while (e >= 8 && eightBlanks(p + e - 8)) e -= 8;
        while (e > 0 && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
        // Decodes straight into the value's own buffer, so reading many records into one Value can
        // reuse its storage.
        cp.decodeTo(out.textBuffer(), p, static_cast<std::size_t>(e));
        return;
    }
    out = decodeScalar(d, f, version, p);
}

void encodeField(const FieldDescriptor& d, const FieldDef& f, const Value& v, const CodePage& cp, std::uint8_t* out)
{
    const auto n = static_cast<std::size_t>(d.length);
    // Blanks go in first because they are the padding of every type written below, and because
    // they alone stand for a null value.
    std::memset(out, ' ', n);
    if (v.isNull()) return;
    switch (d.type) {
    case 'C': {
        std::string bytes = cp.encode(v.asText(), "the field " + quote(f.name));
        // Measured after encoding, as the field's limit is in stored bytes and not in UTF-8 bytes.
        if (bytes.size() > n)
            fail(ErrorCode::TextTooLong, "The text needs " + std::to_string(bytes.size()) + " bytes in code page " +
                                             std::to_string(cp.number()) + "; the field " + quote(f.name) +
                                             " holds at most " + std::to_string(n) + ".");
        std::memcpy(out, bytes.data(), bytes.size());
        return;
    }
    case 'N':
    case 'F': {
        std::string text;
        // Integers are written digit by digit without passing through a double, which would lose
        // digits above 2^53. With two decimals, 42 becomes "42.00".
        if (v.kind() == Value::Kind::Integer) {
            text = std::to_string(v.asInteger());
            if (d.decimals > 0) {
                text += '.';
                text.append(static_cast<std::size_t>(d.decimals), '0');
            }
        } else {
            // A value that is neither Double nor Single is taken as Currency here, so the caller
            // must have converted it to one of the numeric kinds.
            double x = v.kind() == Value::Kind::Double ? v.asDouble()
                       : v.kind() == Value::Kind::Single ? v.asSingle()
                       : static_cast<double>(v.asCurrency().scaled) / Currency::scale;
            if (!std::isfinite(x))
                fail(ErrorCode::NumericOverflow, "The field " + quote(f.name) + " cannot hold an infinite number.");
            char buf[400];
            // Bounds the printed text to 301 digits before the point, still more than the 255
            // bytes a numeric field can have, so the width check below refuses it.
            if (std::fabs(x) >= 1e300) x = x > 0 ? 1e300 : -1e300;  // far too wide either way
            std::snprintf(buf, sizeof buf, "%.*f", d.decimals, x);
            text = buf;
            // Rounding can leave a sign on zero: -0.001 with two decimals prints as "-0.00" and is
            // stored as "0.00".
            if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
        }
        if (text.size() > n)
            fail(ErrorCode::NumericOverflow, "The value " + toText(v) + " is too wide for the field " + quote(f.name) +
                                                 ", which holds numbers of the form " + numberShape(d) + ".");
        // Right-aligned: "12.50" in a field of 8 starts at the fourth byte.
        std::memcpy(out + (n - text.size()), text.data(), text.size());
        return;
    }
    case 'L': out[0] = v.asBoolean() ? 'T' : 'F'; return;
    case 'D': {
        CivilDateTime c = splitDateTime(v.asDateTime());
        // A time of day is refused, since storing the date alone would lose it silently.
        if (c.hour || c.minute || c.second)
            fail(ErrorCode::ValueDoesNotFit, "The field " + quote(f.name) + " holds dates only; the value " + toText(v) +
                                                 " has a time of day.");
        // The stored form has exactly four digits for the year.
        if (c.year < 1 || c.year > 9999)
            fail(ErrorCode::NumericOverflow, "The date " + toText(v) + " is out of range for the field " + quote(f.name) + ".");
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
        std::memcpy(out, buf, 8);
        return;
    }
    default:
        // Memo fields end up here as well when given a value; their pointers are written by
        // encodeMemoBlock.
        fail(ErrorCode::ReadOnly, "The field " + quote(f.name) + " of type " + std::string(1, d.type) +
                                      " cannot be written by Orvane.");
    }
}

// Writes the pointer as right-aligned text, the form memoBlockNumber reads, with all blanks for no
// memo: block 57 in 10 bytes is eight blanks and "57". The field must be at least as long as the
// digits; 10 bytes hold any 32-bit number.
void encodeMemoBlock(std::uint32_t block, std::uint8_t* out, int length)
{
    std::memset(out, ' ', static_cast<std::size_t>(length));
    if (block == 0) return;
    std::string s = std::to_string(block);
    std::memcpy(out + (static_cast<std::size_t>(length) - s.size()), s.data(), s.size());
}

} // namespace orvane::engine::xbase
