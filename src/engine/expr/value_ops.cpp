// Conversions and operators on values. Integers and currency stay exact
// through + - * and comparisons; a result that leaves their range is an
// overflow rather than a silently rounded number.
#include "engine/expr/value_ops.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/datetime.h"
#include "engine/expr/date_text.h"
#include "engine/expr/decimal.h"
#include "engine/expr/format.h"
#include "engine/expr/text_fold.h"

namespace orvane::engine::expr {
namespace {

using Int128 = __int128;
// Converts values between kinds and applies the language's arithmetic, text joining and comparison
// to them. Operands are first reduced by toNum() to a Num, which keeps Integer and Currency exact
// and puts the other numeric kinds in a double. From there exact pairs go through 64-bit and
// 128-bit integer arithmetic, and everything else through double with a finite check. Conversions
// report a value they cannot use through the Site, so code after such a call can rely on a usable
// result. Null is answered before any conversion, because toNum() refuses it.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

[[noreturn]] void overflow(const Site& site) { site.fail(ErrorCode::ExprOverflow, "The result is too large"); }

bool fits(Int128 v) { return v >= int64Min && v <= int64Max; }

// The message takes the value's kind and not its content, which suits kinds such as Bytes that
// have no readable text.
[[noreturn]] void mismatch(const Value& v, std::string_view wanted, const Site& site)
{
    site.fail(ErrorCode::ExprTypeMismatch,
              "Type mismatch: a " + std::string(kindName(v.kind())) + " value cannot be used as " + std::string(wanted));
}

Value realResult(double d, const Site& site)
{
    // Infinity and NaN are both refused here, so a double calculation can run first and be checked
    // once at the end.
    if (!std::isfinite(d)) overflow(site);
    return Value::real(d);
}

bool isExact(Value::Kind k)
{
    // These are the kinds scaledOf() can express without rounding. A kind added here needs a case
    // there, since its default reads the value as currency.
    return k == Value::Kind::Boolean || k == Value::Kind::Integer || k == Value::Kind::Currency;
}

// Ten-thousandths of an exact kind.
Int128 scaledOf(const Value& v)
{
    // One common scale lets the three kinds be compared as integers: True is -10000, the Integer 3
    // is 30000 and the currency 2.5 is 25000. The widest Integer times 10000 needs more than 64
    // bits, hence Int128.
    switch (v.kind()) {
    case Value::Kind::Boolean: return v.asBoolean() ? -10000 : 0;
    case Value::Kind::Integer: return static_cast<Int128>(v.asInteger()) * 10000;
    default: return v.asCurrency().scaled;
    }
}

template <typename T>
int order(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

double Num::real() const
{
    switch (kind) {
    case Kind::Integer: return static_cast<double>(i);
    case Kind::Currency: return static_cast<double>(i) / Currency::scale;
    default: return d;
    }
}

// The grammar is checked by hand first and std::from_chars converts afterwards. That keeps out
// spellings from_chars would accept, such as "inf" and "nan", and makes trailing characters an
// error. `out` is written only on success.
bool parseNumberText(std::string_view text, Num& out)
{
    std::string_view s = text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // std::from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    std::size_t digitsStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    std::size_t intDigits = i - digitsStart;
    bool whole = true;
    std::size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        whole = false;
        ++i;
        std::size_t f = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        fracDigits = i - f;
    }
    // A digit on either side of the point is enough: "5." and ".5" pass, while ".", "-" and empty
    // text are refused.
    if (intDigits + fracDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        whole = false;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t e = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        // An exponent mark needs digits after it. The range handling below relies on this when it
        // looks at the character following the mark.
        if (i == e) return false;
    }
    if (i != s.size()) return false;
    if (whole) {
        std::int64_t v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // A whole number beyond 64 bits fails here and drops to the Double path:
        // 9223372036854775807 stays Integer, 9223372036854775808 becomes a Double.
        if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
            out = Num{Num::Kind::Integer, v, 0};
            return true;
        }
    }
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is no number.
        std::size_t e = s.find_first_of("eE");
        // from_chars reports both extremes with the same code, so the exponent's sign tells them
        // apart: "1e-400" becomes 0 and "1e400" is refused.
        if (e == std::string_view::npos || s.substr(e + 1).front() != '-') return false;
        d = 0;
    } else if (r.ec != std::errc() || !std::isfinite(d)) {
        return false;
    }
    out = Num{Num::Kind::Double, 0, d};
    return true;
}

StaticType staticTypeOf(Value::Kind kind)
{
    switch (kind) {
    case Value::Kind::Null: return StaticType::Null;
    case Value::Kind::Boolean: return StaticType::Boolean;
    case Value::Kind::DateTime: return StaticType::Date;
    case Value::Kind::Text: return StaticType::Text;
    case Value::Kind::Bytes: return StaticType::Bytes;
    // Integer, Currency, Single and Double share one static type, so mixing them is never a type
    // error.
    default: return StaticType::Number;
    }
}

bool comparable(StaticType a, StaticType b)
{
    // Any and Null pass against everything, since neither rules out a comparison. The kind of an
    // actual value never maps to Any, so at run time this line only matters for Null.
    if (a == StaticType::Any || b == StaticType::Any || a == StaticType::Null || b == StaticType::Null) return true;
    bool textA = a == StaticType::Text, textB = b == StaticType::Text;
    bool bytesA = a == StaticType::Bytes, bytesB = b == StaticType::Bytes;
    if (textA || textB) return textA && textB;
    if (bytesA || bytesB) return bytesA && bytesB;
    // Numbers, dates and Booleans remain, and they compare with each other through their numeric
    // values.
    return true;
}

Num toNum(const Value& v, const Site& site)
{
    // Null and Bytes reach the default and fail, so callers that give Null a meaning must test for
    // it first.
    switch (v.kind()) {
    case Value::Kind::Boolean: return Num{Num::Kind::Integer, v.asBoolean() ? -1 : 0, 0};
    case Value::Kind::Integer: return Num{Num::Kind::Integer, v.asInteger(), 0};
    case Value::Kind::Currency: return Num{Num::Kind::Currency, v.asCurrency().scaled, 0};
    case Value::Kind::Single: return Num{Num::Kind::Single, 0, v.asSingle()};
    case Value::Kind::Double: return Num{Num::Kind::Double, 0, v.asDouble()};
    // A date becomes a plain Double here. Callers that want a date back must remember the kind
    // themselves, as negate() and arithmetic() do.
    case Value::Kind::DateTime: return Num{Num::Kind::Double, 0, v.asDateTime().serial};
    case Value::Kind::Text: {
        Num n;
        if (parseNumberText(v.asText(), n)) return n;
        site.fail(ErrorCode::ExprTypeMismatch, "Type mismatch: the text " + quote(v.asText()) + " is not a number");
    }
    default: mismatch(v, "a number", site);
    }
}

Value numValue(const Num& n, const Site& site)
{
    switch (n.kind) {
    case Num::Kind::Integer: return Value::integer(n.i);
    case Num::Kind::Currency: return Value::currency(Currency{n.i});
    case Num::Kind::Single: return Value::single(static_cast<float>(n.d));
    case Num::Kind::Double: return realResult(n.d, site);
    }
    return Value();
}

double toReal(const Value& v, const Site& site) { return toNum(v, site).real(); }

std::optional<bool> toBool(const Value& v, const Site& site)
{
    switch (v.kind()) {
    case Value::Kind::Null: return std::nullopt;
    case Value::Kind::Boolean: return v.asBoolean();
    case Value::Kind::Text: {
        // The words are tried before the number, ignoring case, so "TRUE" is true, "0.0" is false
        // and "-1" is true.
        if (equalFolded(v.asText(), "true")) return true;
        if (equalFolded(v.asText(), "false")) return false;
        Num n;
        if (parseNumberText(v.asText(), n)) return n.real() != 0;
        site.fail(ErrorCode::ExprTypeMismatch,
                  "Type mismatch: the text " + quote(v.asText()) + " is neither True nor False");
    }
    case Value::Kind::Bytes: mismatch(v, "True or False", site);
    default: return toReal(v, site) != 0;
    }
}

DateTime checkedDate(double serial, const Site& site)
{
    // The bounds are computed once. The upper one is the first day after the last year and is
    // excluded, so a serial with a time of day on the last day still passes.
    static const double first = static_cast<double>(daysFromCivil(minYear, 1, 1));
    static const double pastLast = static_cast<double>(daysFromCivil(maxYear + 1, 1, 1));
    if (!std::isfinite(serial) || serial < first || serial >= pastLast)
        site.fail(ErrorCode::ExprOverflow, "The date is outside the years 100 to 9999");
    return DateTime{serial};
}

DateTime toDate(const Value& v, const Site& site)
{
    switch (v.kind()) {
    case Value::Kind::DateTime: return checkedDate(v.asDateTime().serial, site);
    case Value::Kind::Text: {
        DateTime d;
        if (parseDateText(v.asText(), d)) return d;
        site.fail(ErrorCode::ExprTypeMismatch, "Type mismatch: the text " + quote(v.asText()) + " is not a date");
    }
    case Value::Kind::Bytes: mismatch(v, "a date", site);
    default: return checkedDate(toReal(v, site), site);
    }
}

std::string toText(const Value& v, const Site& site)
{
    switch (v.kind()) {
    // Null becomes empty text, which is what lets concatenate() join a Null with a text.
    case Value::Kind::Null: return {};
    case Value::Kind::Boolean: return v.asBoolean() ? "True" : "False";
    case Value::Kind::Text: return v.asText();
    // The range check comes before formatting, so a serial outside the supported years is an
    // overflow and never reaches generalDateText().
    case Value::Kind::DateTime: return generalDateText(checkedDate(v.asDateTime().serial, site));
    case Value::Kind::Bytes: mismatch(v, "text", site);
    default: return numberText(v);
    }
}

std::int64_t toWhole(const Value& v, const Site& site, std::int64_t lo, std::int64_t hi, std::string_view what)
{
    Num n = toNum(v, site);
    std::int64_t whole;
    if (n.kind == Num::Kind::Integer) {
        whole = n.i;
    } else if (n.kind == Num::Kind::Currency) {
        // Division truncates toward zero and the remainder keeps the sign, so each sign has its
        // own rounding step. 2.5 is 25000: w is 2, rem is 5000, and the even 2 stays. 3.5 gives an
        // odd 3 and becomes 4; -3.5 gives -3 with rem -5000 and becomes -4.
        std::int64_t w = n.i / 10000;
        std::int64_t rem = n.i % 10000;
        // Banker's rounding of ten-thousandths.
        if (rem > 5000 || (rem == 5000 && w % 2 != 0)) ++w;
        if (rem < -5000 || (rem == -5000 && w % 2 != 0)) --w;
        whole = w;
    } else {
        // nearbyint() follows the current rounding mode, which by default sends halves to the even
        // neighbour, matching the currency branch.
        double r = std::nearbyint(n.d);
        // The limit lies just inside the 64-bit range, so the cast below is defined. Writing the
        // test as a negation also catches NaN, for which both comparisons are false.
        if (!(r >= -9.2e18 && r <= 9.2e18))
            site.fail(ErrorCode::ExprOverflow, "The number is too large for " + std::string(what));
        whole = static_cast<std::int64_t>(r);
    }
    if (whole < lo || whole > hi)
        site.fail(ErrorCode::ExprOverflow, "The number " + std::to_string(whole) + " is out of range for " +
                                               std::string(what));
    return whole;
}

Value negate(const Value& a, const Site& site)
{
    if (a.isNull()) return a;
    // A date stays a date when negated, and the new serial must again lie in the supported years.
    if (a.kind() == Value::Kind::DateTime) return Value::dateTime(checkedDate(-a.asDateTime().serial, site));
    Num n = toNum(a, site);
    switch (n.kind) {
    case Num::Kind::Integer:
    case Num::Kind::Currency:
        // The lowest 64-bit value has no positive counterpart, so negating it would overflow.
        if (n.i == int64Min) overflow(site);
        n.i = -n.i;
        break;
    default: n.d = -n.d;
    }
    return numValue(n, site);
}

Value concatenate(const Value& a, const Value& b, const Site& site)
{
    // Only two Nulls give Null. With one, toText() supplies empty text and the result is the other
    // operand's text.
    if (a.isNull() && b.isNull()) return Value();
    return Value::text(toText(a, site) + toText(b, site));
}

namespace {

// Both operands must be Integer or Currency, as arithmetic() ensures, and `op` must be Add,
// Subtract or Multiply, since anything else would be treated as one of these. Two Integers give an
// Integer; a Currency on either side gives a Currency, or a Double for a product with too many
// decimals.
Value exactArithmetic(Op op, const Num& x, const Num& y, const Site& site)
{
    if (x.kind == Num::Kind::Integer && y.kind == Num::Kind::Integer) {
        std::int64_t r = 0;
        bool bad = op == Op::Add        ? __builtin_add_overflow(x.i, y.i, &r)
                   : op == Op::Subtract ? __builtin_sub_overflow(x.i, y.i, &r)
                                        : __builtin_mul_overflow(x.i, y.i, &r);
        if (bad) overflow(site);
        return Value::integer(r);
    }
    Int128 r;
    if (op == Op::Multiply) {
        // Integer x currency is exact; currency x currency is exact while the
        // product still has at most four decimals, else a Double rather
        // than a silently rounded currency.
        Int128 p = static_cast<Int128>(x.i) * y.i;  // |x.i|, |y.i| < 2^63: fits
        // An Integer factor carries no scale, so the product is already in ten-thousandths: 3 *
        // 2.5 is 3 * 25000 = 75000, or 7.5. Two currencies carry the scale twice: 2.5 * 1.5 is
        // 25000 * 15000 = 375000000, divided by 10000 gives 37500, or 3.75. 0.0001 * 0.5 gives
        // 5000, which does not divide evenly, and goes to Double.
        if (x.kind == Num::Kind::Integer || y.kind == Num::Kind::Integer) r = p;
        else if (p % 10000 == 0) r = p / 10000;
        else return realResult(x.real() * y.real(), site);
    } else {
        // The Integer side is raised to ten-thousandths before adding: 2 + 0.5 is 20000 + 5000 =
        // 25000, or 2.5.
        Int128 a = x.kind == Num::Kind::Integer ? static_cast<Int128>(x.i) * 10000 : x.i;
        Int128 b = y.kind == Num::Kind::Integer ? static_cast<Int128>(y.i) * 10000 : y.i;
        r = op == Op::Add ? a + b : a - b;
    }
    // The 128-bit result is narrowed only after this test, because a Currency holds 64 bits.
    if (!fits(r)) overflow(site);
    return Value::currency(Currency{static_cast<std::int64_t>(r)});
}

std::int64_t wholeOperand(const Value& v, const Site& site)
{
    return toWhole(v, site, int64Min, int64Max, "whole-number division");
}

} // namespace

Value arithmetic(Op op, const Value& a, const Value& b, const Site& site)
{
    if (a.isNull() || b.isNull()) return Value();
    using K = Value::Kind;
    // Two texts join even when both look like numbers: "1" + "2" is "12". A text with a number
    // falls through and is parsed, so "1" + 2 is 3.
    if (op == Op::Add && a.kind() == K::Text && b.kind() == K::Text) return Value::text(a.asText() + b.asText());

    bool dateA = a.kind() == K::DateTime, dateB = b.kind() == K::DateTime;
    // This must come before the switch, where a date would be an ordinary Double and the result
    // would lose its date kind.
    if ((op == Op::Add || op == Op::Subtract) && (dateA || dateB)) {
        double x = toReal(a, site), y = toReal(b, site);
        // The difference of two dates is a number of days, not a date. It is therefore not held to
        // the date range.
        if (op == Op::Subtract && dateA && dateB) return realResult(x - y, site);
        return Value::dateTime(checkedDate(op == Op::Add ? x + y : x - y, site));
    }

    switch (op) {
    case Op::Add:
    case Op::Subtract:
    case Op::Multiply: {
        Num x = toNum(a, site), y = toNum(b, site);
        bool exact = (x.kind == Num::Kind::Integer || x.kind == Num::Kind::Currency) &&
                     (y.kind == Num::Kind::Integer || y.kind == Num::Kind::Currency);
        if (exact) return exactArithmetic(op, x, y, site);
        double r = op == Op::Add ? x.real() + y.real() : op == Op::Subtract ? x.real() - y.real() : x.real() * y.real();
        return realResult(r, site);
    }
    case Op::Divide: {
        double x = toReal(a, site), y = toReal(b, site);
        if (y == 0) site.fail(ErrorCode::ExprDivisionByZero, "Division by zero");
        // Division gives a Double even for whole operands. The quotient can still exceed the
        // range, as 1e308 / 0.1 does, and realResult() reports that.
        return realResult(x / y, site);
    }
    case Op::IntDivide:
    case Op::Mod: {
        std::int64_t x = wholeOperand(a, site), y = wholeOperand(b, site);
        if (y == 0) site.fail(ErrorCode::ExprDivisionByZero, "Division by zero");
        // The remainder by -1 is 0 for every x; computing it for the lowest 64-bit value would be
        // undefined in C++. Otherwise the result takes the sign of x: -7 Mod 3 is -1.
        if (op == Op::Mod) return Value::integer(y == -1 ? 0 : x % y);
        if (x == int64Min && y == -1) overflow(site);
        return Value::integer(x / y);
    }
    case Op::Power: {
        double x = toReal(a, site), y = toReal(b, site);
        // This and the next test catch cases where pow() would return infinity or NaN, which
        // realResult() could only report as too large.
        if (x == 0 && y < 0) site.fail(ErrorCode::ExprDivisionByZero, "Division by zero: zero to a negative power");
        if (x < 0 && y != std::floor(y))
            site.fail(ErrorCode::ExprInvalidArgument, "A negative number has no fractional power");
        return realResult(std::pow(x, y), site);
    }
    default: break;
    }
    site.fail(ErrorCode::Internal, "Unknown arithmetic operator");
}

std::optional<int> compareValues(const Value& a, const Value& b, const Site& site)
{
    using K = Value::Kind;
    if (a.isNull() || b.isNull()) return std::nullopt;
    if (!comparable(staticTypeOf(a.kind()), staticTypeOf(b.kind())))
        site.fail(ErrorCode::ExprTypeMismatch, "Type mismatch: a " + std::string(kindName(a.kind())) +
                                                   " value cannot be compared with a " +
                                                   std::string(kindName(b.kind())) + " value");
    // comparable() lets a text through only with another text, and bytes only with bytes, so
    // checking the kind of `a` is enough for both branches.
    if (a.kind() == K::Text) return compareFolded(a.asText(), b.asText());
    if (a.kind() == K::Bytes) {
        const Bytes &x = a.asBytes(), &y = b.asBytes();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())   ? -1
               : std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end()) ? 1
                                                                                      : 0;
    }
    // Exact kinds are compared without a detour through double, so large neighbouring Integers
    // stay distinct and True equals -1.
    if (isExact(a.kind()) && isExact(b.kind())) return order(scaledOf(a), scaledOf(b));

    Num x = toNum(a, site), y = toNum(b, site);
    if (std::isnan(x.real()) || std::isnan(y.real())) return std::nullopt;
    // A Single compares at its own precision, so a Single field holding 1.1
    // equals the literal 1.1.
    if (x.kind == Num::Kind::Single || y.kind == Num::Kind::Single)
        return order(static_cast<float>(x.real()), static_cast<float>(y.real()));
    if (x.kind == Num::Kind::Integer || y.kind == Num::Kind::Integer) {
        // A double has 53 bits of mantissa, so 9007199254740993 would round to 9007199254740992
        // and look equal to it. Where long double has a 64-bit mantissa, as on x86-64 Linux, both
        // sides are held exactly.
        long double lx = x.kind == Num::Kind::Integer ? static_cast<long double>(x.i) : x.real();
        long double ly = y.kind == Num::Kind::Integer ? static_cast<long double>(y.i) : y.real();
        return order(lx, ly);
    }
    return order(x.real(), y.real());
}

} // namespace orvane::engine::expr
