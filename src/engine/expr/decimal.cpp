// Decimal digits of numbers, and the text of numbers.
#include "engine/expr/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orvane::engine::expr {

Decimal Decimal::fromInteger(std::int64_t i)
{
    Decimal d;
    d.negative = i < 0;
    std::uint64_t u = i < 0 ? static_cast<std::uint64_t>(-(i + 1)) + 1 : static_cast<std::uint64_t>(i);
    d.digits = std::to_string(u);
    return d;
}

Decimal Decimal::fromCurrency(Currency c)
{
    Decimal d = fromInteger(c.scaled);
    if (!d.isZero()) d.exponent = -4;
    d.trim();
    return d;
}

Decimal Decimal::fromDouble(double x, int significant)
{
    Decimal d;
    if (!std::isfinite(x) || x == 0) return d;
    d.negative = x < 0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, significant - 1);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    std::size_t e = s.find('e');
    std::string mantissa;
    for (char c : s.substr(0, e))
        if (c != '.') mantissa += c;
    int exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
    d.digits = mantissa;
    d.exponent = exp10 - static_cast<int>(mantissa.size()) + 1;
    d.trim();
    return d;
}

void Decimal::trim()
{
    if (isZero()) {
        exponent = 0;
        return;
    }
    std::size_t n = digits.size();
    while (n > 1 && digits[n - 1] == '0') --n;
    exponent += static_cast<int>(digits.size() - n);
    digits.resize(n);
}

void Decimal::roundTo(int decimals, bool halfEven)
{
    if (-exponent <= decimals || isZero()) return;
    int drop = -exponent - decimals;  // digits to remove from the end
    int keep = static_cast<int>(digits.size()) - drop;
    bool up;
    if (keep < 0) {
        up = false;  // far below half of the last kept place
    } else {
        char first = digits[static_cast<std::size_t>(keep)];
        bool rest = digits.find_first_not_of('0', static_cast<std::size_t>(keep) + 1) != std::string::npos;
        if (first > '5' || (first == '5' && rest)) up = true;
        else if (first < '5') up = false;
        else if (!halfEven) up = true;
        else up = keep > 0 && (digits[static_cast<std::size_t>(keep) - 1] - '0') % 2 == 1;
    }
    std::string kept = keep > 0 ? digits.substr(0, static_cast<std::size_t>(keep)) : "";
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) kept.insert(kept.begin(), '1');
        else ++kept[static_cast<std::size_t>(i)];
    }
    std::size_t lead = kept.find_first_not_of('0');
    if (lead == std::string::npos) {
        digits = "0";
        exponent = 0;
        negative = false;
        return;
    }
    digits = kept.substr(lead);
    exponent = -decimals;
    trim();
}

std::string Decimal::integerPart() const
{
    int m = magnitude();
    if (isZero() || m <= 0) return "0";
    if (exponent >= 0) return digits + std::string(static_cast<std::size_t>(exponent), '0');
    return digits.substr(0, static_cast<std::size_t>(m));
}

std::string Decimal::fractionPart() const
{
    if (exponent >= 0 || isZero()) return "";
    std::size_t n = static_cast<std::size_t>(-exponent);
    if (digits.size() >= n) return digits.substr(digits.size() - n);
    return std::string(n - digits.size(), '0') + digits;
}

double Decimal::toDouble() const
{
    std::string s = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

namespace {

std::string plainText(const Decimal& d)
{
    std::string s = d.negative ? "-" : "";
    s += d.integerPart();
    std::string f = d.fractionPart();
    if (!f.empty()) s += "." + f;
    return s;
}

std::string floatingText(double x, int significant)
{
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    Decimal d = Decimal::fromDouble(x, significant);
    if (d.isZero()) return "0";
    int m = d.magnitude();
    if (m > significant || m < -4) {
        // Scientific: one digit before the point, E, sign, at least two digits.
        std::string s = d.negative ? "-" : "";
        s += d.digits.substr(0, 1);
        if (d.digits.size() > 1) s += "." + d.digits.substr(1);
        int e = m - 1;
        std::string es = std::to_string(std::abs(e));
        if (es.size() < 2) es.insert(es.begin(), '0');
        return s + "E" + (e < 0 ? "-" : "+") + es;
    }
    return plainText(d);
}

} // namespace

std::string numberText(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Integer: return std::to_string(v.asInteger());
    case Value::Kind::Currency: return plainText(Decimal::fromCurrency(v.asCurrency()));
    case Value::Kind::Single: return floatingText(v.asSingle(), 7);
    case Value::Kind::Double: return floatingText(v.asDouble(), 15);
    case Value::Kind::Boolean: return v.asBoolean() ? "-1" : "0";
    default: return {};
    }
}

} // namespace orvane::engine::expr
