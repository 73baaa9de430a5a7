// Field types and field values of xBase records. Numbers are stored as
// right-aligned decimal text, dates as YYYYMMDD, logicals as one letter, memo
// pointers as a block number; Visual FoxPro and dBase 7 add binary types,
// which are read only.
#include "engine/xbase/field_codec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/datetime.h"
#include "engine/error.h"
#include "engine/value_text.h"
#include "engine/xbase/code_page.h"

namespace orvane::engine::xbase {
namespace {

// Julian day number of 1899-12-30, day 0 of the engine's serials.
constexpr double julianDayOfSerialZero = 2415019;

bool blank(const std::uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    return true;
}

// The digits of a numeric field without padding and the '*' of overflowed values.
std::string numericText(const std::uint8_t* p, int n)
{
    int b = 0, e = n;
    while (b < e && (p[b] == ' ' || p[b] == 0 || p[b] == '*')) ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == 0 || p[e - 1] == '*')) --e;
    std::string s(reinterpret_cast<const char*>(p + b), static_cast<std::size_t>(e - b));
    for (auto& c : s)
        if (c == ',') c = '.';
    return s;
}

Value parseNumber(const std::string& s, int typeCode)
{
    if (s.empty()) return Value();
    char* end = nullptr;
    if (typeCode != type::Double) {
        errno = 0;
        long long i = std::strtoll(s.c_str(), &end, 10);
        if (end && *end == 0 && errno == 0) return Value::integer(i);
    }
    double d = std::strtod(s.c_str(), &end);
    if (!end || *end != 0 || !std::isfinite(d)) return Value();  // unreadable digits read as no value
    if (typeCode != type::Double) {
        if (d == std::floor(d) && std::fabs(d) < 9e18) return Value::integer(static_cast<std::int64_t>(d));
        return Value();
    }
    return Value::real(d);
}

// dBase 7 stores numbers big-endian with the sign bit flipped, so that they
// sort as bytes.
std::uint64_t flippedBe64(const std::uint8_t* p)
{
    std::uint8_t b[8];
    std::memcpy(b, p, 8);
    if (b[0] & 0x80) {
        b[0] ^= 0x80;
    } else {
        for (auto& x : b) x = static_cast<std::uint8_t>(~x);
    }
    std::uint64_t v = 0;
    for (auto x : b) v = (v << 8) | x;
    return v;
}

double asDouble(std::uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string numberShape(const FieldDescriptor& d)
{
    return std::string(1, d.type) + "(" + std::to_string(d.length) + (d.decimals ? "," + std::to_string(d.decimals) : "") + ")";
}

[[noreturn]] void invalidType(const FieldDef& f, const std::string& why)
{
    fail(ErrorCode::InvalidFieldType, "The field " + quote(f.name) + " cannot be stored: " + why);
}

} // namespace

FieldDef engineField(const FieldDescriptor& d, const VersionInfo& version)
{
    FieldDef f;
    f.name = d.name;
    switch (d.type) {
    case 'C':
    case 'V': f.type = type::Text; f.size = d.length; return f;
    case 'N':
        f.type = d.decimals > 0 ? type::Double : d.length <= 4 ? type::Integer : d.length <= 9 ? type::Long : type::Double;
        break;
    case 'F':
    case 'O': f.type = type::Double; break;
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
    switch (f.type) {
    case type::Boolean: f.size = 1; break;
    case type::Integer: f.size = 2; break;
    case type::Long: f.size = 4; break;
    case type::Currency:
    case type::Double:
    case type::DateTime: f.size = 8; break;
    default: f.size = 0; break;
    }
    return f;
}

bool isMemoType(char t, const VersionInfo& version)
{
    return t == 'M' || t == 'G' || t == 'P' || t == 'W' || (t == 'B' && !version.visualFoxPro);
}

std::string storedFieldName(const std::string& name)
{
    if (name.empty()) fail(ErrorCode::InvalidName, "The field name is empty.");
    if (name.size() > 10)
        fail(ErrorCode::InvalidName, "The field name " + quote(name) + " is too long: xBase field names have at most 10 characters.");
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name[0]))
        fail(ErrorCode::InvalidName, "The field name " + quote(name) + " must begin with a letter (A to Z).");
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_')
            fail(ErrorCode::InvalidName, "The field name " + quote(name) +
                                             " may hold only letters A to Z, digits and underscores.");
    std::string upper = name;
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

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
    case type::Integer: numeric('N', 6, 0); break;
    case type::Long: numeric('N', 11, 0); break;
    case type::Currency: numeric('N', 20, 4); break;
    case type::Single:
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
    default: invalidType(f, "the type code " + std::to_string(f.type) + " is not a field type.");
    }
    return d;
}

Value decodeField(const FieldDescriptor& d, const FieldDef& f, const VersionInfo& version, const std::uint8_t* p,
                  const CodePage& cp, std::uint32_t& memoBlock)
{
    memoBlock = 0;
    const int n = d.length;
    if (isMemoType(d.type, version)) {
        if (n == 4) {
            memoBlock = le32(p);
        } else {
            std::string s = numericText(p, n);
            char* end = nullptr;
            unsigned long v = s.empty() ? 0 : std::strtoul(s.c_str(), &end, 10);
            memoBlock = (s.empty() || !end || *end != 0) ? 0 : static_cast<std::uint32_t>(v);
        }
        return Value();
    }
    switch (d.type) {
    case 'C':
    case 'V': {
        int e = n;
        while (e > 0 && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
        return Value::text(cp.decode(p, static_cast<std::size_t>(e)));
    }
    case 'N':
    case 'F': return parseNumber(numericText(p, n), f.type);
    case 'L':
        switch (p[0]) {
        case 'T': case 't': case 'Y': case 'y': return Value::boolean(true);
        case 'F': case 'f': case 'N': case 'n': return Value::boolean(false);
        default: return Value();
        }
    case 'D': {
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
        if (!validDate(parts[0], parts[1], parts[2])) return Value();
        return Value::dateTime(DateTime{static_cast<double>(daysFromCivil(parts[0], parts[1], parts[2]))});
    }
    case 'I':
    case '+':
        if (n != 4) return Value();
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
        if (d.type == 'O' || version.dBase7) return Value::real(asDouble(flippedBe64(p)));
        double v;
        std::memcpy(&v, p, 8);
        return Value::real(v);
    }
    case 'T': {
        if (n != 8 || blank(p, n)) return Value();
        std::uint32_t day = le32(p), ms = le32(p + 4);
        if (day == 0) return Value();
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

void encodeField(const FieldDescriptor& d, const FieldDef& f, const Value& v, const CodePage& cp, std::uint8_t* out)
{
    const auto n = static_cast<std::size_t>(d.length);
    std::memset(out, ' ', n);
    if (v.isNull()) return;
    switch (d.type) {
    case 'C': {
        std::string bytes = cp.encode(v.asText(), "the field " + quote(f.name));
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
        if (v.kind() == Value::Kind::Integer) {
            text = std::to_string(v.asInteger());
            if (d.decimals > 0) text += "." + std::string(static_cast<std::size_t>(d.decimals), '0');
        } else {
            double x = v.kind() == Value::Kind::Double ? v.asDouble()
                       : v.kind() == Value::Kind::Single ? v.asSingle()
                       : static_cast<double>(v.asCurrency().scaled) / Currency::scale;
            if (!std::isfinite(x))
                fail(ErrorCode::NumericOverflow, "The field " + quote(f.name) + " cannot hold an infinite number.");
            char buf[400];
            if (std::fabs(x) >= 1e300) x = x > 0 ? 1e300 : -1e300;  // far too wide either way
            std::snprintf(buf, sizeof buf, "%.*f", d.decimals, x);
            text = buf;
            if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
        }
        if (text.size() > n)
            fail(ErrorCode::NumericOverflow, "The value " + toText(v) + " is too wide for the field " + quote(f.name) +
                                                 ", which holds numbers of the form " + numberShape(d) + ".");
        std::memcpy(out + (n - text.size()), text.data(), text.size());
        return;
    }
    case 'L': out[0] = v.asBoolean() ? 'T' : 'F'; return;
    case 'D': {
        CivilDateTime c = splitDateTime(v.asDateTime());
        if (c.hour || c.minute || c.second)
            fail(ErrorCode::ValueDoesNotFit, "The field " + quote(f.name) + " holds dates only; the value " + toText(v) +
                                                 " has a time of day.");
        if (c.year < 1 || c.year > 9999)
            fail(ErrorCode::NumericOverflow, "The date " + toText(v) + " is out of range for the field " + quote(f.name) + ".");
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
        std::memcpy(out, buf, 8);
        return;
    }
    default:
        fail(ErrorCode::ReadOnly, "The field " + quote(f.name) + " of type " + std::string(1, d.type) +
                                      " cannot be written by Orvane.");
    }
}

void encodeMemoBlock(std::uint32_t block, std::uint8_t* out, int length)
{
    std::memset(out, ' ', static_cast<std::size_t>(length));
    if (block == 0) return;
    std::string s = std::to_string(block);
    std::memcpy(out + (static_cast<std::size_t>(length) - s.size()), s.data(), s.size());
}

} // namespace orvane::engine::xbase
