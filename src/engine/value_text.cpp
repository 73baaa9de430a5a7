// Text forms of values.
#include "engine/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/datetime.h"
#include "engine/decimal_text.h"
#include "engine/powers_of_ten.h"
#include "engine/error.h"
#include "engine/names.h"

namespace orvane::engine {
namespace {

// Turns values into text and text back into values. appendText chooses by the kind of the value
// and parseText by the type code of the field, and each passes most kinds to a helper. A double is
// first tried as a short decimal and falls back to the general shortest form when that does not
// apply. The append functions add to the caller's string without clearing it. The parsers trim
// outer spaces and tabs and must use up the whole text; those that return false leave the error to
// parseText, which throws it with the text quoted.
std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Numbers are written positionally unless their decimal exponent is below
// -6 or above 20, where the scientific form is kept ("1e+21", "1.5e-07"):
// 100000 stays 100000. The digits are always the shortest that read back.
constexpr int plainExponentLeast = -6;
constexpr int plainExponentMost = 20;

// A template so that a float is printed with its own shortest digits. Widened to double first, the
// Single 0.1 would come out as 0.10000000149011612.
template <typename F>
void appendShortest(std::string& out, F x)
{
    char buf[64];
    if (!std::isfinite(x) || x == 0) {
        out.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);  // inf, nan, 0, -0
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));  // [-]d[.ddd]e±dd
    std::size_t e = s.find('e');
    int exponent = 0;
    // Starts two places after the "e", past the sign, because from_chars does not accept a plus.
    // The sign is applied by hand on the next line.
    std::from_chars(s.data() + e + 2, s.data() + s.size(), exponent);
    if (s[e + 1] == '-') exponent = -exponent;
    if (exponent < plainExponentLeast || exponent > plainExponentMost) {
        out.append(s);
        return;
    }
    bool negative = s[0] == '-';
    std::string_view mantissa = s.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    // The digits without their point, to be placed again by exponent. 1234.5 arrives as
    // "1.2345e+03" and leaves the digits 12345, n = 5 and exponent 3.
    char digits[32];
    std::size_t n = 0;
    for (char c : mantissa)
        if (c != '.') digits[n++] = c;
    if (negative) out += '-';
    if (exponent < 0) {
        out += "0.";
        // 0.00123 is "1.23e-03", so 3 - 1 = 2 zeros go between the point and 123.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, n);
    } else if (n <= static_cast<std::size_t>(exponent) + 1) {
        out.append(digits, n);
        // 120000 is "1.2e+05": the digits 12 are followed by 5 + 1 - 2 = 4 zeros.
        out.append(static_cast<std::size_t>(exponent) + 1 - n, '0');
    } else {
        // The whole part has exponent + 1 digits. For 1234.5 that is four, then the point, then
        // the one digit left.
        out.append(digits, static_cast<std::size_t>(exponent) + 1);
        out += '.';
        out.append(digits + exponent + 1, n - static_cast<std::size_t>(exponent) - 1);
    }
}

// The decimals tried; a number that needs more goes to std::to_chars.
constexpr int shortDecimalsMost = 17;

// The text std::to_chars gives for a double that is a short decimal (money,
// measures, whole numbers), found without its general digit search, which
// dominates exporting such numbers. The digits: the fewest decimals k for
// which the whole number m nearest to x * 10^k reads back as x when divided
// by 10^k (m and 10^k are exact doubles, so the division rounds as reading
// the text does). Below 2^50 a whole number that reads back lies within a
// quarter of x * 10^k, so m is the only one, and to_chars' shortest digits
// are these. Only the positional form is made here (numbers below 2^50
// never need the scientific one at the large end). Appends to `out`; false
// (and nothing appended) when this does not apply.
bool appendShortDecimal(std::string& out, double x)
{
    constexpr double limit = 1125899906842624.0;  // 2^50
    double a = std::fabs(x);
    // Written as negated comparisons so that NaN, for which each comparison is false, is turned
    // away too.
    if (!(a > 0) || !(a < limit)) return false;  // zero (its sign), large, infinite or NaN
    for (int k = 0; k <= shortDecimalsMost; ++k) {
        const double p = exactPowersOfTen[k];
        double scaled = a * p;
        // The product only grows with k, so once it passes the limit no later step can succeed.
        if (scaled >= limit) return false;
        double hit = std::nearbyint(scaled);
        // For 12.5, k = 0 rounds to 12, which is not 12.5; k = 1 gives 125, and 125 / 10 is 12.5
        // again. Stopping at the first k that fits also means no trailing zeros. A tiny number
        // that rounds to zero just needs more decimals.
        if (!(hit > 0) || hit / p != a) continue;
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(hit)).ptr;
        const int n = static_cast<int>(end - digits);
        // n - 1 - k is the decimal exponent of the first digit. For 0.00000015 the digits are 15
        // with k = 8, which gives -7, so the number is left to appendShortest.
        if (n - 1 - k < plainExponentLeast) return false;  // the scientific form
        // Nothing is written before this point, which keeps the promise that a false return leaves
        // `out` untouched.
        if (x < 0) out += '-';
        if (k == 0) {
            out.append(digits, end);
        } else if (n > k) {
            // The last k digits are the decimals: 125 with k = 1 becomes "12", a point and "5".
            out.append(digits, static_cast<std::size_t>(n - k));
            out += '.';
            out.append(digits + (n - k), static_cast<std::size_t>(k));
        } else {
            out += "0.";
            // 0.005 has the single digit 5 and k = 3, so 3 - 1 = 2 zeros come first.
            out.append(static_cast<std::size_t>(k - n), '0');
            out.append(digits, end);
        }
        return true;
    }
    return false;
}

void appendDouble(std::string& out, double x)
{
    if (!appendShortDecimal(out, x)) appendShortest(out, x);
}

// Reads exactly `n` digits at s[pos...], advancing pos.
bool digits(std::string_view s, std::size_t& pos, int minN, int maxN, int& out)
{
    // Takes from minN up to maxN digits and stops at the first other character. With both set to
    // 2, "7" fails and "123" reads 12 and leaves the 3. On failure `pos` has still moved past the
    // digits read, so the callers give up and do not try another form.
    int n = 0, v = 0;
    while (pos < s.size() && n < maxN && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    out = v;
    return n >= minN;
}

// The hour may have one digit but minutes and seconds need two: "9:05" is read, "9:5" is not.
// Without seconds, c.second stays as the caller had it. Text after the time is for the caller to
// check.
bool parseTimePart(std::string_view s, std::size_t& pos, CivilDateTime& c)
{
    if (!digits(s, pos, 1, 2, c.hour)) return false;
    if (pos >= s.size() || s[pos] != ':') return false;
    ++pos;
    if (!digits(s, pos, 2, 2, c.minute)) return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!digits(s, pos, 2, 2, c.second)) return false;
    }
    if (c.hour > 23 || c.minute > 59 || c.second > 59) return false;
    return true;
}

// Writes `v` (0 <= v < 10^width) as `width` digits with leading zeros.
char* putDigits(char* out, int v, int width)
{
    // Filled from the right, so 7 with width 2 becomes "07". The returned end lets calls follow
    // one another through a buffer.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return out + width;
}

[[noreturn]] void conversion(std::string_view text, std::string_view typeName)
{
    fail(ErrorCode::TypeConversion, "The text " + quote(text) + " is not a valid " + std::string(typeName) + " value.");
}

} // namespace

std::string currencyText(Currency c)
{
    std::int64_t v = c.scaled;
    bool negative = v < 0;
    // Work in unsigned so that the minimum value prints too.
    std::uint64_t u = negative ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    // The amount is counted in ten-thousandths: 125000 splits into 12 and 5000.
    std::uint64_t whole = u / 10000, frac = u % 10000;
    std::string s = negative ? "-" : "";
    s += std::to_string(whole);
    if (frac != 0) {
        char buf[4];
        // The leading zeros matter. A fraction of 500 is written "0500" and then cut to "05",
        // giving 12.05 and not 12.5. The cutting stops in time because the fraction is not zero
        // here.
        putDigits(buf, static_cast<int>(frac), 4);
        std::size_t n = 4;
        while (buf[n - 1] == '0') --n;
        s += '.';
        s.append(buf, n);
    }
    return s;
}

bool parseCurrency(std::string_view text, Currency& out)
{
    std::string_view s = trimSpaces(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::uint64_t whole = 0;
    std::size_t i = 0;
    // Set by a digit on either side of the point, so "5." and ".5" are both read while a lone "."
    // or sign is not.
    bool any = false;
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 10000;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
        // A coarse stop that keeps a long run of digits from wrapping round. The exact limit
        // depends on the fraction and sign and is tested further down.
        if (whole > limit + 1) return false;
        any = true;
    }
    std::uint64_t frac = 0;
    int fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            any = true;
            // From the fifth decimal on only zeros are let through: "1.50000" is read as 1.5 and
            // "1.50001" is refused.
            if (fracDigits < 4) {
                frac = frac * 10 + static_cast<std::uint64_t>(s[i] - '0');
                ++fracDigits;
            } else if (s[i] != '0') {
                return false;  // more precision than a currency holds: refuse rather than round
            }
        }
    }
    if (!any || i != s.size()) return false;
    // Brings the fraction to ten-thousandths: ".5" has read 5 with one digit and becomes 5000.
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    // Range check in unsigned arithmetic, allowing the one extra negative value.
    unsigned __int128 total = static_cast<unsigned __int128>(whole) * 10000 + frac;
    unsigned __int128 maxPositive = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    if (total > maxPositive + (negative ? 1 : 0)) return false;
    // The lowest value is set directly, because its magnitude, 2^63, does not fit a signed 64-bit
    // integer and could not be cast and negated. `out` is written only here, after every check has
    // passed.
    if (negative)
        out.scaled = total == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(total);
    else
        out.scaled = static_cast<std::int64_t>(total);
    return true;
}

std::string dateTimeText(DateTime d)
{
    std::string s;
    appendDateTimeText(s, d);
    return s;
}

void appendDateTimeText(std::string& out, DateTime d)
{
    CivilDateTime c = splitDateTime(d);
    // putDigits needs a year of at most four digits and no sign; other years take the printf path
    // below. The longest text, a date with its time, is exactly the 19 characters of the buffer.
    if (c.year >= 0 && c.year <= 9999) {
        // The common case without printf, which export spends much of its time in.
        char buf[19];
        char* p = putDigits(buf, c.year, 4);
        *p++ = '-';
        p = putDigits(p, c.month, 2);
        *p++ = '-';
        p = putDigits(p, c.day, 2);
        if (c.hour != 0 || c.minute != 0 || c.second != 0) {
            *p++ = ' ';
            p = putDigits(p, c.hour, 2);
            *p++ = ':';
            p = putDigits(p, c.minute, 2);
            *p++ = ':';
            p = putDigits(p, c.second, 2);
        }
        out.append(buf, p);
        return;
    }
    char buf[40];
    if (c.hour == 0 && c.minute == 0 && c.second == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                      c.second);
    out += buf;
}

bool parseDateTime(std::string_view text, DateTime& out)
{
    std::string_view s = trimSpaces(text);
    CivilDateTime c;
    std::size_t pos = 0;
    int a = 0;
    if (!digits(s, pos, 1, 4, a)) return false;
    // `pos` equals the number of digits read so far, so this asks for a four-digit year.
    // "2024-1-5" is accepted and "24-01-05" is not.
    if (pos < s.size() && s[pos] == '-' && pos >= 4) {
        // YYYY-MM-DD
        c.year = a;
        ++pos;
        if (!digits(s, pos, 1, 2, c.month)) return false;
        if (pos >= s.size() || s[pos] != '-') return false;
        ++pos;
        if (!digits(s, pos, 1, 2, c.day)) return false;
    } else if (pos < s.size() && s[pos] == '/') {
        // M/D/YYYY, as users of this program type dates.
        c.month = a;
        ++pos;
        if (!digits(s, pos, 1, 2, c.day)) return false;
        if (pos >= s.size() || s[pos] != '/') return false;
        ++pos;
        if (!digits(s, pos, 4, 4, c.year)) return false;
    } else {
        return false;
    }
    // The parts were read only as digits up to now, so this has to come before makeDateTime, which
    // is given dates that passed.
    if (!validDate(c.year, c.month, c.day)) return false;
    if (pos < s.size()) {
        // Once a separator appears a time must follow: "2024-01-05T" fails because parseTimePart
        // finds no digit. Several separators in a row are accepted.
        if (s[pos] != ' ' && s[pos] != 'T') return false;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) ++pos;
        if (!parseTimePart(s, pos, c)) return false;
        if (pos != s.size()) return false;
    }
    out = makeDateTime(c);
    return true;
}

std::string hexText(const Bytes& b)
{
    static constexpr char digitsHex[] = "0123456789abcdef";
    // Empty bytes give just "0x", which parseText reads back as empty bytes.
    std::string s = "0x";
    s.reserve(2 + b.size() * 2);
    for (auto byte : b) {
        s += digitsHex[byte >> 4];
        s += digitsHex[byte & 15];
    }
    return s;
}

std::string toText(const Value& v)
{
    std::string s;
    appendText(s, v);
    return s;
}

void appendText(std::string& out, const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null: return;
    case Value::Kind::Boolean: out += v.asBoolean() ? '1' : '0'; return;
    case Value::Kind::Integer: {
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v.asInteger()).ptr);
        return;
    }
    case Value::Kind::Currency: out += currencyText(v.asCurrency()); return;
    case Value::Kind::Single: appendShortest(out, v.asSingle()); return;
    case Value::Kind::Double: appendDouble(out, v.asDouble()); return;
    case Value::Kind::DateTime: appendDateTimeText(out, v.asDateTime()); return;
    case Value::Kind::Text: out += v.asText(); return;
    case Value::Kind::Bytes: out += hexText(v.asBytes()); return;
    }
}

Value parseText(std::string_view text, int typeCode)
{
    // Comes before the trimming, so these two types keep their outer spaces, and an empty text
    // stays text and does not become null.
    if (typeCode == type::Text || typeCode == type::Memo) return Value::text(std::string(text));
    std::string_view s = trimSpaces(text);
    // The branches below look at the first character, so there must be one.
    if (s.empty()) return Value();
    switch (typeCode) {
    case type::Boolean: {
        std::string u = upperAscii(s);
        if (u == "1" || u == "-1" || u == "TRUE" || u == "YES" || u == "ON") return Value::boolean(true);
        if (u == "0" || u == "FALSE" || u == "NO" || u == "OFF") return Value::boolean(false);
        conversion(text, "Yes/No");
    }
    case type::Byte:
    case type::Integer:
    case type::Long:
    case type::BigInt: {
        std::string_view t = s;
        // from_chars takes a minus but not a plus, so the plus is removed first.
        if (t.front() == '+') t.remove_prefix(1);
        std::int64_t i = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), i);
        // Tested before the attempt as a double, which would round a number with too many digits
        // without notice.
        if (r.ec == std::errc::result_out_of_range)
            fail(ErrorCode::NumericOverflow, "The number " + quote(text) + " is too large.");
        // The whole text must have been used. "12.0" stops at the point and "1e3" at the letter,
        // so both go on to be read as doubles and give 12 and 1000.
        if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return Value::integer(i);
        // A decimal text with a whole value (12.0, 1e3) is still an integer.
        double d = 0;
        auto rd = std::from_chars(t.data(), t.data() + t.size(), d);
        if (rd.ec == std::errc() && rd.ptr == t.data() + t.size() && std::isfinite(d) && d == std::floor(d)) {
            if (std::fabs(d) > 9.2e18) fail(ErrorCode::NumericOverflow, "The number " + quote(text) + " is too large.");
            return Value::integer(static_cast<std::int64_t>(d));
        }
        conversion(text, "whole number");
    }
    case type::Currency: {
        Currency c;
        // parseCurrency does not say whether the text was malformed or the amount too large, so
        // both are reported as a conversion error.
        if (parseCurrency(s, c)) return Value::currency(c);
        conversion(text, "Currency");
    }
    case type::Single:
    case type::Double: {
        std::string_view t = s;
        if (t.front() == '+') t.remove_prefix(1);
        double d = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        if (r.ec == std::errc::result_out_of_range)
            fail(ErrorCode::NumericOverflow, "The number " + quote(text) + " is out of range.");
        // from_chars also reads "inf" and "nan", which the isfinite test turns away.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(d)) conversion(text, "number");
        if (typeCode == type::Single) {
            float f = 0;
            // Read again from the text and not narrowed from `d`, which would round twice and
            // could end on a neighbouring float.
            auto rf = std::from_chars(t.data(), t.data() + t.size(), f);
            if (rf.ec == std::errc::result_out_of_range || !std::isfinite(f))
                fail(ErrorCode::NumericOverflow, "The number " + quote(text) + " is out of range for a Single.");
            return Value::single(f);
        }
        return Value::real(d);
    }
    case type::DateTime: {
        DateTime d;
        if (parseDateTime(s, d)) return Value::dateTime(d);
        conversion(text, "Date/Time");
    }
    case type::Decimal: {
        std::string canonical;
        if (parseDecimal(s, canonical)) return Value::text(std::move(canonical));
        conversion(text, "Decimal");
    }
    case type::FixedBinary:
    case type::Binary: {
        // Two characters make one byte, and the prefix has two as well, so the total length must
        // be even. "0x0A" is one byte, 10; "0xABC" is refused.
        if (s.size() < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X') || s.size() % 2 != 0) conversion(text, "Binary");
        Bytes b;
        b.reserve((s.size() - 2) / 2);
        auto hex = [&](char ch) -> int {
            if (ch >= '0' && ch <= '9') return ch - '0';
            if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
            if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
            return -1;
        };
        for (std::size_t i = 2; i < s.size(); i += 2) {
            int hi = hex(s[i]), lo = hex(s[i + 1]);
            if (hi < 0 || lo < 0) conversion(text, "Binary");
            b.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        return Value::bytes(std::move(b));
    }
    default:
        fail(ErrorCode::InvalidFieldType, "Unknown field type code " + std::to_string(typeCode) + ".");
    }
}

} // namespace orvane::engine
