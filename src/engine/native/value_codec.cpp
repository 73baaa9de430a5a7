// The storage encoding of values in SQLite columns.
#include "engine/native/value_codec.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

#include "engine/datetime.h"
#include "engine/decimal_text.h"
#include "engine/error.h"
#include "engine/native/sqlite_connection.h"
#include "engine/value_text.h"

namespace orvane::engine::native {
namespace {

// Serial day numbers of two other clocks that foreign dates are kept in.
constexpr double unixEpochSerial = 25569.0;      // 1970-01-01
// A Julian day minus this gives the serial number. The Unix epoch is Julian day 2440587.5, and
// 2440587.5 - 2415018.5 = 25569, which matches the constant above.
constexpr double julianDayOfSerialZero = 2415018.5;
// The bounds dateFromSerial applies; a number outside them is not taken for a date.
constexpr double minSerial = -657434.0, maxSerial = 2958465.99999;
// The largest whole amount that can be multiplied by the scale without overflowing 64 bits.
constexpr std::int64_t maxWholeCurrency = INT64_MAX / Currency::scale;

// Accepts text only if strtoll uses all of it. errno is cleared first because strtoll sets it on
// overflow but does not reset it on success. Leading blanks and a plus sign pass, which decodeKey
// has to rule out for itself. On failure out is left unchanged.
bool wholeText(const std::string& t, std::int64_t& out)
{
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0') return false;
    out = n;
    return true;
}

bool realText(const std::string& t, double& out)
{
    if (t.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    // The finite test turns away "inf", "nan" and numbers too large for a double, such as 1e999,
    // all of which strtod reads to the end.
    if (!end || *end != '\0' || !std::isfinite(d)) return false;
    out = d;
    return true;
}

// Dates written by other programs: ISO forms with a fraction of a second or a
// zone letter are read to the second.
bool foreignDateText(std::string t, DateTime& out)
{
    // The text is tried unchanged first and trimmed only if that fails. "2024-05-01 10:20:30.250Z"
    // loses the Z, then everything from the dot. The zone letter is dropped without shifting the
    // time.
    if (parseDateTime(t, out)) return true;
    if (!t.empty() && (t.back() == 'Z' || t.back() == 'z')) t.pop_back();
    // The search starts after ten characters, the length of a date, so the dots in "01.05.2024"
    // are not taken for a fraction.
    auto dot = t.find('.', 10);
    if (dot != std::string::npos) t.resize(dot);
    return parseDateTime(t, out);
}

// Turns a serial number into a date, or hands back the caller's fallback when the number is out of
// range, so that the stored value still shows.
Value dateFromSerial(double serial, const Value& asStored)
{
    if (!std::isfinite(serial) || serial < minSerial || serial > maxSerial) return asStored;
    return Value::dateTime(DateTime{serial});
}

// Builds the value from SQLite's storage class alone, without looking at the field's type.
// readValue ends here when a value does not fit its field.
Value storedAsIs(const Statement& s, int col)
{
    switch (s.columnType(col)) {
    case SQLITE_INTEGER: return Value::integer(s.columnInt(col));
    case SQLITE_FLOAT: return Value::real(s.columnDouble(col));
    case SQLITE_TEXT: return Value::text(s.columnText(col));
    case SQLITE_BLOB: {
        // The pointer is fetched before the length, the order SQLite advises, and the bytes are
        // copied because the pointer lasts only until the statement moves on. SQLite gives a null
        // pointer for an empty blob, which becomes empty Bytes.
        auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.handle(), col));
        int n = sqlite3_column_bytes(s.handle(), col);
        return Value::bytes(p ? Bytes(p, p + n) : Bytes());
    }
    default: return Value();
    }
}

} // namespace

std::string storedDateText(DateTime d)
{
    std::string s;
    storeDateText(s, d);
    return s;
}

void storeDateText(std::string& out, DateTime d)
{
    CivilDateTime c = splitDateTime(d);
    char buf[40];
    // The digit writer below handles exactly four year digits, so other years go through snprintf.
    if (c.year < 0 || c.year > 9999) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                      c.second);
        out.assign(buf);
        return;
    }
    // Written digit by digit: an import stores one per record and value.
    auto two = [](char* at, int n) {
        at[0] = static_cast<char>('0' + n / 10);
        at[1] = static_cast<char>('0' + n % 10);
    };
    // Each part has a fixed place in the buffer: the year 2024 is written as 20 and 24, and the
    // seconds end at position 18.
    two(buf, c.year / 100);
    two(buf + 2, c.year % 100);
    buf[4] = '-';
    two(buf + 5, c.month);
    buf[7] = '-';
    two(buf + 8, c.day);
    buf[10] = ' ';
    two(buf + 11, c.hour);
    buf[13] = ':';
    two(buf + 14, c.minute);
    buf[16] = ':';
    two(buf + 17, c.second);
    // No terminator is written, so the length is given. Assigning into out lets a string that is
    // used again keep its memory.
    out.assign(buf, 19);
}

// The storage form follows the kind of the value, not the field's type; the field only lends its
// name to the error text. With kept, a date is written into that string and passed to
// bindKeptText, and a text value is passed the same way straight from v. Two dates bound in one
// statement therefore need a string each, or the second overwrites the first.
void bindValue(Statement& s, int pos, const Value& v, const FieldDef& f, std::string* kept)
{
    switch (v.kind()) {
    case Value::Kind::Null: s.bindNull(pos); return;
    case Value::Kind::Boolean: s.bindInt(pos, v.asBoolean() ? 1 : 0); return;
    case Value::Kind::Integer: s.bindInt(pos, v.asInteger()); return;
    case Value::Kind::Currency: {
        std::int64_t scaled = v.asCurrency().scaled;
        // A whole amount goes in as an integer, which is exact at any size: 12.0000 is held as
        // 120000 and stored as 12.
        if (scaled % Currency::scale == 0) {
            s.bindInt(pos, scaled / Currency::scale);
            return;
        }
        // Fractions are stored as REAL so that every tool reads the amount;
        // refuse the rare amount whose four decimals a REAL cannot keep.
        double d = static_cast<double>(scaled) / Currency::scale;
        // Scales the double back and compares it with the original, so an amount that would return
        // changed is refused instead of stored.
        if (static_cast<std::int64_t>(std::nearbyint(d * Currency::scale)) != scaled)
            fail(ErrorCode::NumericOverflow, "The amount " + currencyText(v.asCurrency()) + " is too large to be stored "
                                             "exactly to four decimals in the field " + quote(f.name) + ".");
        s.bindDouble(pos, d);
        return;
    }
    case Value::Kind::Single: s.bindDouble(pos, v.asSingle()); return;
    case Value::Kind::Double: s.bindDouble(pos, v.asDouble()); return;
    case Value::Kind::DateTime:
        if (!kept) {
            s.bindText(pos, storedDateText(v.asDateTime()));
            return;
        }
        storeDateText(*kept, v.asDateTime());
        s.bindKeptText(pos, *kept);
        return;
    case Value::Kind::Text:
        if (kept)
            s.bindKeptText(pos, v.asText());
        else
            s.bindText(pos, v.asText());
        return;
    case Value::Kind::Bytes: s.bindBlob(pos, v.asBytes().data(), v.asBytes().size()); return;
    }
}

// SQLite lets any row hold any storage class, so each case looks at the field's type and then at
// what is really stored. A value that cannot be converted breaks out of the switch and is returned
// by storedAsIs, so foreign data is shown rather than lost.
Value readValue(const Statement& s, int col, const FieldDef& f)
{
    int t = s.columnType(col);
    if (t == SQLITE_NULL) return Value();
    switch (f.type) {
    case type::Boolean:
        if (t == SQLITE_INTEGER) return Value::boolean(s.columnInt(col) != 0);
        if (t == SQLITE_FLOAT) return Value::boolean(s.columnDouble(col) != 0);
        if (t == SQLITE_TEXT) {
            // Text that is no Boolean may make parseText throw. The error is swallowed so that one
            // odd value does not stop the record from being read.
            try {
                Value b = parseText(s.columnText(col), type::Boolean);
                if (!b.isNull()) return b;
            } catch (const Error&) {
            }
        }
        break;
    case type::Byte:
    case type::Integer:
    case type::Long:
    case type::BigInt:
        if (t == SQLITE_INTEGER) return Value::integer(s.columnInt(col));
        if (t == SQLITE_FLOAT) {
            double d = s.columnDouble(col);
            // Only whole numbers are converted: 3.0 gives 3, while 3.5 is returned as a real. The
            // limit lies just under the 64-bit maximum, so the cast cannot overflow.
            if (d == std::floor(d) && std::fabs(d) < 9.2e18) return Value::integer(static_cast<std::int64_t>(d));
        }
        if (t == SQLITE_TEXT) {
            std::int64_t i = 0;
            if (wholeText(s.columnText(col), i)) return Value::integer(i);
        }
        break;
    case type::Currency:
        if (t == SQLITE_INTEGER) {
            std::int64_t i = s.columnInt(col);
            // An integer beyond the limit would overflow when scaled, so it is returned as a plain
            // integer instead.
            if (i <= maxWholeCurrency && i >= -maxWholeCurrency) return Value::currency(Currency{i * Currency::scale});
        }
        if (t == SQLITE_FLOAT) {
            double d = s.columnDouble(col);
            // Below 9.2e14 the scaled number stays under 9.2e18 and fits 64 bits. Rounding matters
            // because a product such as 12.34 times the scale may fall just beside the whole
            // number.
            if (std::fabs(d) < 9.2e14) return Value::currency(Currency{static_cast<std::int64_t>(std::nearbyint(d * Currency::scale))});
        }
        if (t == SQLITE_TEXT) {
            Currency c;
            if (parseCurrency(s.columnText(col), c)) return Value::currency(c);
        }
        break;
    case type::Single:
    case type::Double: {
        double d = 0;
        bool ok = t == SQLITE_INTEGER || t == SQLITE_FLOAT;
        if (ok) d = s.columnDouble(col);
        if (t == SQLITE_TEXT) ok = realText(s.columnText(col), d);
        if (ok) return f.type == type::Single ? Value::single(static_cast<float>(d)) : Value::real(d);
        break;
    }
    case type::DateTime:
        if (t == SQLITE_TEXT) {
            DateTime d;
            if (foreignDateText(s.columnText(col), d)) return Value::dateTime(d);
        }
        // Seconds are divided into days: 86400 gives serial 25570, one day after the epoch.
        if (t == SQLITE_INTEGER)  // Unix time, as many programs keep it
            return dateFromSerial(unixEpochSerial + static_cast<double>(s.columnInt(col)) / 86400.0, storedAsIs(s, col));
        // Julian days begin at noon: 2440588.0 gives serial 25569.5, which is noon on 1970-01-01.
        if (t == SQLITE_FLOAT)  // a Julian day number, as SQLite's date functions read it
            return dateFromSerial(s.columnDouble(col) - julianDayOfSerialZero, storedAsIs(s, col));
        break;
    case type::Text:
    case type::Memo:
        if (t == SQLITE_TEXT) return Value::text(s.columnText(col));
        // Numbers are expected here, since mapDeclaredType gives Memo for a column without a
        // declared type.
        if (t == SQLITE_INTEGER) return Value::text(std::to_string(s.columnInt(col)));
        if (t == SQLITE_FLOAT) return Value::text(toText(Value::real(s.columnDouble(col))));
        break;
    case type::Decimal: {
        // Stored as canonical text; a number written by another program is
        // read as the digits SQLite prints for it.
        std::string canonical;
        std::string text = t == SQLITE_TEXT    ? s.columnText(col)
                           : t == SQLITE_INTEGER ? std::to_string(s.columnInt(col))
                           : t == SQLITE_FLOAT   ? toText(Value::real(s.columnDouble(col)))
                                                 : std::string();
        if (parseDecimal(text, canonical)) return Value::text(canonical);
        break;
    }
    case type::Binary:
    case type::FixedBinary:
        // Text is handed over byte for byte. A blob needs no case of its own because storedAsIs
        // already returns it as bytes.
        if (t == SQLITE_TEXT) {
            std::string text = s.columnText(col);
            return Value::bytes(Bytes(text.begin(), text.end()));
        }
        break;
    default: break;
    }
    return storedAsIs(s, col);
}

// Keeps the storage class and the exact content, with no conversion for a field type, so that
// bindRaw can bind the same value again. For NULL nothing is set: like the N part in decodeKey,
// this relies on a new RawValue starting as Null.
RawValue readRaw(const Statement& s, int col)
{
    RawValue r;
    switch (s.columnType(col)) {
    case SQLITE_INTEGER: r.type = RawValue::Type::Integer; r.i = s.columnInt(col); break;
    case SQLITE_FLOAT: r.type = RawValue::Type::Real; r.r = s.columnDouble(col); break;
    case SQLITE_TEXT: r.type = RawValue::Type::Text; r.bytes = s.columnText(col); break;
    case SQLITE_BLOB: {
        r.type = RawValue::Type::Blob;
        auto* p = static_cast<const char*>(sqlite3_column_blob(s.handle(), col));
        int n = sqlite3_column_bytes(s.handle(), col);
        if (p) r.bytes.assign(p, static_cast<std::size_t>(n));
        break;
    }
    default: break;
    }
    return r;
}

void bindRaw(Statement& s, int pos, const RawValue& v)
{
    switch (v.type) {
    case RawValue::Type::Null: s.bindNull(pos); break;
    case RawValue::Type::Integer: s.bindInt(pos, v.i); break;
    case RawValue::Type::Real: s.bindDouble(pos, v.r); break;
    // Text and blobs share the bytes member but must be bound differently, because SQLite does not
    // treat a text and a blob with the same bytes as equal.
    case RawValue::Type::Text: s.bindText(pos, v.bytes); break;
    case RawValue::Type::Blob: s.bindBlob(pos, v.bytes.data(), v.bytes.size()); break;
    }
}

namespace {

void appendHex(std::string& out, std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    // The bytes are taken as unsigned; with a signed char, one of 0x80 or more would give a
    // negative index.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
}

// Reads only what appendHex writes: an even number of digits, with letters in lower case. On
// failure out may hold the bytes read so far.
bool readHex(std::string_view hex, std::string& out)
{
    if (hex.size() % 2 != 0) return false;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = val(hex[i]), lo = val(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

} // namespace

void appendIntegerKey(std::string& k, std::int64_t i)
{
    // Room enough for the letter and the 20 characters of the lowest 64-bit number. to_chars
    // writes no terminator, so its end pointer sets how much is appended.
    char buf[24];
    buf[0] = 'I';
    k.append(buf, std::to_chars(buf + 1, buf + sizeof buf, i).ptr);
}

// Each part is a letter and its content: N, I<decimal>, R<16 hex digits of
// the double's bits>, T<hex of UTF-8>, B<hex>; parts are separated by ','.
std::string encodeKey(const std::vector<RawValue>& parts)
{
    std::string k;
    for (const auto& p : parts) {
        // Each part writes at least its letter, so an empty string can only mean the first part.
        // NULL, 5 and the text "ab" give "N,I5,T6162".
        if (!k.empty()) k += ',';
        switch (p.type) {
        case RawValue::Type::Null: k += 'N'; break;
        case RawValue::Type::Integer: appendIntegerKey(k, p.i); break;
        case RawValue::Type::Real: {
            std::uint64_t bits = 0;
            // The bits are written instead of a decimal number so that the double returns exactly,
            // negative zero included: 1.0 gives R3ff0000000000000.
            std::memcpy(&bits, &p.r, sizeof bits);
            char buf[20];
            std::snprintf(buf, sizeof buf, "R%016llx", static_cast<unsigned long long>(bits));
            k += buf;
            break;
        }
        case RawValue::Type::Text: k += 'T'; appendHex(k, p.bytes); break;
        case RawValue::Type::Blob: k += 'B'; appendHex(k, p.bytes); break;
        }
    }
    return k;
}

// The reverse of encodeKey, refusing a key with any part it cannot read. After false, parts may
// still hold those read before the bad one, so it is of use only after true. An empty key is
// refused, although encodeKey gives one for an empty list.
bool decodeKey(std::string_view key, std::vector<RawValue>& parts)
{
    parts.clear();
    if (key.empty()) return false;
    std::size_t start = 0;
    // The comparison includes the end so that a trailing comma, as in "I5,", yields an empty part
    // and is refused. After the last part start is one past the size, which ends the loop.
    while (start <= key.size()) {
        auto end = key.find(',', start);
        if (end == std::string_view::npos) end = key.size();
        std::string_view part = key.substr(start, end - start);
        if (part.empty()) return false;
        RawValue r;
        std::string_view body = part.substr(1);
        switch (part[0]) {
        case 'N':
            if (!body.empty()) return false;
            break;
        case 'I': {
            std::string b(body);
            // wholeText lets leading blanks and a plus sign through, so the characters are checked
            // as well: "I+5" is refused.
            if (!wholeText(b, r.i) || b.find_first_not_of("-0123456789") != std::string::npos) return false;
            r.type = RawValue::Type::Integer;
            break;
        }
        case 'R': {
            std::string raw;
            if (body.size() != 16 || !readHex(body, raw)) return false;
            std::uint64_t bits = 0;
            // The first byte goes to the top, matching the order in which %016llx prints, so the
            // result does not depend on the machine's byte order.
            for (unsigned char c : raw) bits = (bits << 8) | c;
            std::memcpy(&r.r, &bits, sizeof bits);
            r.type = RawValue::Type::Real;
            break;
        }
        case 'T':
        case 'B':
            if (!readHex(body, r.bytes)) return false;
            r.type = part[0] == 'T' ? RawValue::Type::Text : RawValue::Type::Blob;
            break;
        default: return false;
        }
        parts.push_back(std::move(r));
        start = end + 1;
    }
    return true;
}

} // namespace orvane::engine::native
