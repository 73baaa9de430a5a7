// Btrieve values decoded into engine values.
#include "engine/btrieve/btrieve_types.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/btrieve/byte_source.h"
#include "engine/btrieve/code_page.h"
#include "engine/btrieve/mbf_number.h"
#include "engine/decimal_text.h"
#include "engine/names.h"

namespace orvane::engine::btrieve {
namespace {

// Days from 0001-01-01 to the engine's day 0, 1899-12-30.
constexpr double daysToEpochFromYearOne = 693593.0;

double daySerial(int year, int month, int day)
{
    // Days since 1899-12-30 of a proleptic Gregorian date.
    auto daysFromCivil = [](int y, int m, int d) {
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;  // days since 1970-01-01
    };
    return static_cast<double>(daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30));
}

Column::Number numberFor(int digits, int decimals)
{
    // Currency holds 4 decimals and 14 integer digits exactly; a double
    // shows every value of up to 15 digits exactly; a Decimal keeps 28.
    if (decimals >= 0 && decimals <= 4 && digits - decimals <= 14) return Column::Number::Currency;
    if (digits <= 15) return Column::Number::Double;
    // A Decimal's scale is at most its precision; more decimals than digits
    // (0.000123 in three) are text.
    if (digits <= maxDecimalPrecision && decimals <= digits) return Column::Number::Decimal;
    return Column::Number::Text;
}

void setNumberType(Column& c, int digits)
{
    c.number = numberFor(digits, c.decimals);
    switch (c.number) {
    case Column::Number::Currency: c.def.type = type::Currency; c.def.size = 8; break;
    case Column::Number::Double: c.def.type = type::Double; c.def.size = 8; break;
    case Column::Number::Decimal:
        c.def.type = type::Decimal;
        c.def.size = digits;
        c.def.scale = std::clamp(c.decimals, 0, digits);
        break;
    case Column::Number::Text:
        c.def.type = type::Text;
        c.def.size = std::min(std::max(digits, c.decimals + 1) + 2, maxTextSize);  // sign, point
        break;
    }
}

// An exact decimal from its digits (most significant first) and sign.
void decimalValue(const Column& c, const std::string& digits, bool negative, Value& out)
{
    switch (c.number) {
    case Column::Number::Currency: {
        std::int64_t v = 0;
        for (char d : digits) v = v * 10 + (d - '0');
        for (int i = c.decimals; i < 4; ++i) v *= 10;
        out = Value::currency(Currency{negative ? -v : v});
        return;
    }
    case Column::Number::Double:
    case Column::Number::Decimal:
    case Column::Number::Text: {
        std::string text = negative ? "-" : "";
        const std::size_t whole = digits.size() > static_cast<std::size_t>(c.decimals) ? digits.size() - c.decimals : 0;
        std::size_t start = 0;
        while (start + 1 < whole && digits[start] == '0') ++start;
        text.append(digits, start, whole - start);
        if (whole == 0) text += '0';
        if (c.decimals > 0) {
            text += '.';
            text.append(std::string(static_cast<std::size_t>(c.decimals) - (digits.size() - whole), '0'));
            text.append(digits, whole, std::string::npos);
        }
        if (c.number == Column::Number::Text) {
            out = Value::text(std::move(text));
        } else if (c.number == Column::Number::Decimal) {
            std::string canonical;
            parseDecimal(text, canonical);  // drops the zeros a Decimal does not show
            out = Value::text(std::move(canonical));
        } else
            out = Value::real(std::strtod(text.c_str(), nullptr));
        return;
    }
    }
}

void trimTrailing(std::string_view& s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
}

} // namespace

std::string typeName(int t)
{
    switch (t) {
    case btype::String: return "STRING";
    case btype::Integer: return "INTEGER";
    case btype::Float: return "FLOAT";
    case btype::Date: return "DATE";
    case btype::Time: return "TIME";
    case btype::Decimal: return "DECIMAL";
    case btype::Money: return "MONEY";
    case btype::Logical: return "LOGICAL";
    case btype::Numeric: return "NUMERIC";
    case btype::BFloat: return "BFLOAT";
    case btype::LString: return "LSTRING";
    case btype::ZString: return "ZSTRING";
    case btype::Note: return "NOTE";
    case btype::LVar: return "LVAR";
    case btype::Unsigned: return "UNSIGNED BINARY";
    case btype::AutoInc: return "AUTOINCREMENT";
    case btype::Bit: return "BIT";
    case btype::NumericSts: return "NUMERICSTS";
    case btype::NumericSa: return "NUMERICSA";
    case btype::Currency: return "CURRENCY";
    case btype::Timestamp: return "TIMESTAMP";
    default: return "type " + std::to_string(t);
    }
}

Column makeColumn(std::string name, int bt, std::uint32_t offset, std::uint32_t size, int decimals, bool fromKey)
{
    Column c;
    c.def.name = std::move(name);
    c.offset = offset;
    c.size = size;
    c.decimals = decimals;
    if (fromKey && bt == btype::KeyUnsigned) bt = btype::Unsigned;
    if (bt == btype::OldAscii) bt = btype::String;
    if (bt == btype::OldBinary) bt = btype::Unsigned;
    auto text = [&](Column::Decode d, int chars) {
        c.decode = d;
        if (chars > maxTextSize) {
            c.def.type = type::Memo;
            c.def.size = 0;
        } else {
            c.def.type = type::Text;
            c.def.size = std::max(chars, 1);
        }
    };
    auto bytes = [&] {
        c.decode = Column::Decode::Bytes;
        c.def.type = type::Binary;
        c.def.size = size <= 255 ? static_cast<int>(size) : 0;  // a sized Binary can be indexed
    };
    switch (bt) {
    case btype::String: text(Column::Decode::Text, static_cast<int>(size)); break;
    case btype::LString: text(Column::Decode::LText, static_cast<int>(size) - 1); break;
    case btype::ZString: text(Column::Decode::ZText, static_cast<int>(size)); break;
    case btype::Integer:
    case btype::AutoInc:
        c.decode = Column::Decode::Signed;
        if (size == 1 || size == 2) {
            c.def.type = type::Integer, c.def.size = 2;
        } else if (size == 4) {
            c.def.type = type::Long, c.def.size = 4;
            if (bt == btype::AutoInc) c.def.attributes = attr::Counter;
        } else if (size == 8) {
            // An 8-byte AUTOINCREMENT is no counter: counters are Long.
            c.def.type = type::BigInt, c.def.size = 8;
        } else {
            bytes();
        }
        break;
    case btype::Unsigned:
        c.decode = Column::Decode::Unsigned;
        if (size == 1) c.def.type = type::Byte, c.def.size = 1;
        else if (size == 2) c.def.type = type::Long, c.def.size = 4;
        else if (size == 4) c.def.type = type::BigInt, c.def.size = 8;  // past a Long's range
        // Past INT64_MAX no Large Number holds the value: the exact digits.
        else if (size == 8) c.def.type = type::Decimal, c.def.size = 20;
        else bytes();
        break;
    case btype::Float:
        c.decode = Column::Decode::Float;
        if (size == 4) c.def.type = type::Single, c.def.size = 4;
        else if (size == 8) c.def.type = type::Double, c.def.size = 8;
        else bytes();
        break;
    case btype::BFloat:
        c.decode = Column::Decode::BFloat;
        if (size == 4) c.def.type = type::Double, c.def.size = 8;
        else if (size == 8) c.def.type = type::Text, c.def.size = 26;  // more mantissa than a double: the digits
        else bytes();
        break;
    case btype::Date:
    case btype::Time:
    case btype::Timestamp:
        c.decode = bt == btype::Date ? Column::Decode::Date : bt == btype::Time ? Column::Decode::Time : Column::Decode::Timestamp;
        if (size == (bt == btype::Timestamp ? 8u : 4u)) c.def.type = type::DateTime, c.def.size = 8;
        else bytes();
        break;
    case btype::Decimal:
    case btype::Money:
        c.decode = Column::Decode::Bcd;
        if (bt == btype::Money && decimals == 0) c.decimals = 2;
        if (size >= 1 && size <= 16) setNumberType(c, static_cast<int>(2 * size - 1));
        else bytes();
        break;
    case btype::Numeric:
    case btype::NumericSa:
        c.decode = bt == btype::Numeric ? Column::Decode::NumericAscii : Column::Decode::NumericSa;
        if (size >= 1 && size <= 30) setNumberType(c, static_cast<int>(size));
        else bytes();
        break;
    case btype::NumericSts:
        c.decode = Column::Decode::NumericSts;
        if (size >= 2 && size <= 31) setNumberType(c, static_cast<int>(size - 1));
        else bytes();
        break;
    case btype::Currency:
        c.decode = Column::Decode::CurrencyInt;
        if (size == 8) c.def.type = type::Currency, c.def.size = 8;
        else bytes();
        break;
    case btype::Logical:
        c.decode = Column::Decode::Logical;
        if (size == 1 || size == 2) c.def.type = type::Boolean, c.def.size = 1;
        else bytes();
        break;
    case btype::Bit:
        c.decode = Column::Decode::Bit;
        c.def.type = type::Boolean, c.def.size = 1;
        break;
    case btype::Note:
        c.decode = Column::Decode::Note;
        c.def.type = type::Memo, c.def.size = 0;
        c.toEnd = true;
        break;
    case btype::LVar:
        bytes();
        c.toEnd = true;
        break;
    default: bytes(); break;
    }
    return c;
}

Column recordColumn(std::string name)
{
    Column c;
    c.def.name = std::move(name);
    c.def.type = type::Binary;
    c.decode = Column::Decode::Record;
    c.toEnd = true;
    return c;
}

void decodeColumn(const Column& c, const std::uint8_t* record, std::size_t length, const CodePage& cp, Value& out)
{
    if (c.decode == Column::Decode::Record) {
        out = Value::bytes(Bytes(record, record + length));
        return;
    }
    if (c.offset >= length && !(c.toEnd && c.offset == length)) {
        out = Value();
        return;
    }
    const std::uint8_t* p = record + c.offset;
    const std::size_t available = length - c.offset;
    const std::size_t n = c.toEnd ? available : std::min<std::size_t>(c.size, available);
    const bool whole = n == c.size || c.toEnd;
    auto chars = [&](std::string_view s) {
        std::string& t = out.textBuffer();
        cp.decode(s, t);
    };
    const std::string_view raw(reinterpret_cast<const char*>(p), n);
    switch (c.decode) {
    case Column::Decode::Text: {
        std::string_view s = raw;
        trimTrailing(s);
        chars(s);
        return;
    }
    case Column::Decode::LText: {
        const std::size_t len = n ? std::min<std::size_t>(p[0], n - 1) : 0;
        chars(n ? raw.substr(1, len) : std::string_view());
        return;
    }
    case Column::Decode::ZText:
    case Column::Decode::Note: {
        std::string_view s = raw.substr(0, std::min(raw.find('\0'), raw.size()));
        chars(s);
        return;
    }
    case Column::Decode::Bytes: out = Value::bytes(Bytes(p, p + n)); return;
    default: break;
    }
    if (!whole) {
        out = Value();
        return;
    }
    switch (c.decode) {
    case Column::Decode::Signed: {
        std::int64_t v = 0;
        if (n == 1) v = static_cast<std::int8_t>(p[0]);
        else if (n == 2) v = static_cast<std::int16_t>(u16(p));
        else if (n == 4) v = static_cast<std::int32_t>(u32(p));
        else v = static_cast<std::int64_t>(static_cast<std::uint64_t>(u32(p)) | static_cast<std::uint64_t>(u32(p + 4)) << 32);
        out = Value::integer(v);
        return;
    }
    case Column::Decode::Unsigned: {
        std::uint64_t v = 0;
        if (n == 1) v = p[0];
        else if (n == 2) v = u16(p);
        else if (n == 4) v = u32(p);
        else v = static_cast<std::uint64_t>(u32(p)) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
        if (c.def.type == type::Decimal) out = Value::text(std::to_string(v));
        else out = Value::integer(static_cast<std::int64_t>(v));
        return;
    }
    case Column::Decode::Float:
        if (n == 4) {
            float f;
            std::memcpy(&f, p, 4);
            out = Value::single(f);
        } else {
            double d;
            std::memcpy(&d, p, 8);
            out = Value::real(d);
        }
        return;
    case Column::Decode::BFloat:
        if (n == 8) appendMbfText(p, out.textBuffer());
        else out = Value::real(mbfToDouble(p, n));
        return;
    case Column::Decode::Date: {
        const int day = p[0], month = p[1], year = u16(p + 2);
        if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1 || year > 9999) {
            out = Value();  // zeros: no date
            return;
        }
        out = Value::dateTime(DateTime{daySerial(year, month, day)});
        return;
    }
    case Column::Decode::Time: {
        const int hundredths = p[0], second = p[1], minute = p[2], hour = p[3];
        if (hundredths > 99 || second > 59 || minute > 59 || hour > 23) {
            out = Value();
            return;
        }
        const double seconds = hour * 3600.0 + minute * 60.0 + second + hundredths / 100.0;
        out = Value::dateTime(DateTime{seconds / 86400.0});
        return;
    }
    case Column::Decode::Timestamp: {
        // Ten-millionths of a second since 0001-01-01.
        const std::uint64_t ticks = static_cast<std::uint64_t>(u32(p)) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
        if (ticks == 0) {
            out = Value();
            return;
        }
        const double days = static_cast<double>(ticks / 10000000u) / 86400.0;
        out = Value::dateTime(DateTime{days - daysToEpochFromYearOne});
        return;
    }
    case Column::Decode::Bcd: {
        // Packed decimal: two digits a byte, the sign in the last half-byte.
        std::string digits;
        for (std::size_t i = 0; i < n; ++i) {
            const int hi = p[i] >> 4, lo = p[i] & 0xF;
            if (hi > 9 || (i + 1 < n && lo > 9)) {
                out = Value();
                return;
            }
            digits += static_cast<char>('0' + hi);
            if (i + 1 < n) digits += static_cast<char>('0' + lo);
        }
        const int sign = p[n - 1] & 0xF;
        decimalValue(c, digits, sign == 0xD || sign == 0xB, out);
        return;
    }
    case Column::Decode::NumericAscii:
    case Column::Decode::NumericSa:
    case Column::Decode::NumericSts: {
        std::string digits;
        bool negative = false;
        const std::size_t count = c.decode == Column::Decode::NumericSts ? n - 1 : n;
        for (std::size_t i = 0; i < count; ++i) {
            char ch = static_cast<char>(p[i]);
            if (i + 1 == count && c.decode != Column::Decode::NumericSts) {
                // The last digit carries the sign.
                if (c.decode == Column::Decode::NumericAscii) {
                    static const char pos[] = "{ABCDEFGHI", neg[] = "}JKLMNOPQR";
                    if (const char* at = std::strchr(pos, ch); at && ch) ch = static_cast<char>('0' + (at - pos));
                    else if (const char* at2 = std::strchr(neg, ch); at2 && ch) ch = static_cast<char>('0' + (at2 - neg)), negative = true;
                } else if (ch >= 'p' && ch <= 'y') {
                    ch = static_cast<char>('0' + (ch - 'p'));
                    negative = true;
                }
            }
            if (ch == ' ') ch = '0';
            if (ch == '-' && digits.empty()) { negative = true; ch = '0'; }
            if (ch < '0' || ch > '9') {
                out = Value();
                return;
            }
            digits += ch;
        }
        if (c.decode == Column::Decode::NumericSts) negative = p[n - 1] == '-';
        decimalValue(c, digits, negative, out);
        return;
    }
    case Column::Decode::CurrencyInt: {
        const std::uint64_t v = static_cast<std::uint64_t>(u32(p)) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
        out = Value::currency(Currency{static_cast<std::int64_t>(v)});
        return;
    }
    case Column::Decode::Logical: out = Value::boolean(n == 1 ? p[0] != 0 : u16(p) != 0); return;
    case Column::Decode::Bit: {
        const int bit = c.decimals & 7;
        out = Value::boolean((p[0] >> bit) & 1);
        return;
    }
    default: out = Value::bytes(Bytes(p, p + n)); return;
    }
}

} // namespace orvane::engine::btrieve
