// Conversion and test functions: Val, Str, CStr, CLng, CInt, CDbl, CCur,
// CDate, CBool, IsNull, IsNumeric, IsDate, Nz, IIf.
#include <cmath>
#include <limits>

#include "engine/expr/date_text.h"
#include "engine/expr/decimal.h"
#include "engine/expr/functions.h"
#include "engine/expr/value_ops.h"

namespace orvane::engine::expr {
namespace {

// Val: the number at the start of the text, blanks ignored; 0 when none.
Value valFn(CallArgs& a)
{
    // Val("1 2 3 km") gives 123: blanks go first, then the longest numeric prefix is cut out and
    // parsed. Null stays Null, and values that are not text are converted whole.
    Value v = a.get(0);
    if (v.isNull()) return v;
    if (v.kind() != Value::Kind::Text) return Value::real(toReal(v, a.argSite(0)));
    std::string s;
    for (char c : v.asText())
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
    // The longest prefix that reads as a number.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digitsFrom = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
    // No digit was read: the text is empty, starts with something else, or holds just a sign, a
    // point or both. "5." and ".5" get past this test.
    if (i == digitsFrom || (i == digitsFrom + 1 && s[digitsFrom] == '.')) return Value::real(0);
    std::size_t end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        // The exponent counts only if a digit follows its letter and optional sign, so "2e" and
        // "2e+" read as 2, while "1d3" reads as 1000 with its d rewritten to e.
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t expFrom = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        if (j > expFrom) {
            s[i] = 'e';
            end = j;
        }
    }
    Num n;
    // The prefix already has the shape of a number, so a refusal by the parser is reported as a
    // number too large.
    if (!parseNumberText(s.substr(0, end), n)) a.argSite(0).fail(ErrorCode::ExprOverflow, "The number is too large");
    return Value::real(n.real());
}

Value strFn(CallArgs& a)
{
    Value v = a.get(0);
    if (v.isNull()) return v;
    Site site = a.argSite(0);
    // Yes/No values and dates use their ordinary text and get no leading blank.
    if (v.kind() == Value::Kind::Boolean || v.kind() == Value::Kind::DateTime) return Value::text(toText(v, site));
    Value n = numValue(toNum(v, site), site);
    std::string s = numberText(n);
    // The first place is kept for the sign: 5 gives " 5" and -5 gives "-5".
    if (s.empty() || s[0] != '-') s.insert(s.begin(), ' ');
    return Value::text(s);
}

Value cstrFn(CallArgs& a)
{
    Value v = a.get(0);
    return v.isNull() ? v : Value::text(toText(v, a.argSite(0)));
}

Value cintFn(CallArgs& a)
{
    Value v = a.get(0);
    // toWhole receives the 16-bit limits, so a value that does not fit fails there and is not
    // wrapped. CLng does the same with 32 bits.
    return v.isNull() ? v : Value::integer(toWhole(v, a.argSite(0), -32768, 32767, "an Integer (CInt)"));
}

Value clngFn(CallArgs& a)
{
    Value v = a.get(0);
    return v.isNull() ? v
                      : Value::integer(toWhole(v, a.argSite(0), std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(), "a Long Integer (CLng)"));
}

Value cdblFn(CallArgs& a)
{
    Value v = a.get(0);
    return v.isNull() ? v : Value::real(toReal(v, a.argSite(0)));
}

Value ccurFn(CallArgs& a)
{
    Value v = a.get(0);
    if (v.isNull()) return v;
    Site site = a.argSite(0);
    Num n = toNum(v, site);
    // A currency value already counts ten-thousandths, so it is passed on without a detour through
    // decimal digits.
    if (n.kind == Num::Kind::Currency) return Value::currency(Currency{n.i});
    // A Single is read with 7 significant digits and a Double with 15, so digits that come only
    // from binary storage do not reach the rounding. Ties at the fourth decimal go to the even
    // digit.
    Decimal d = n.kind == Num::Kind::Integer ? Decimal::fromInteger(n.i)
                                             : Decimal::fromDouble(n.d, n.kind == Num::Kind::Single ? 7 : 15);
    d.roundTo(4, true);
    // Ten-thousandths, refused beyond the currency range.
    if (d.magnitude() > 16) site.fail(ErrorCode::ExprOverflow, "The number is out of range for a Currency (CCur)");
    // Builds the count of ten-thousandths in 128 bits, so the 64-bit limits can be compared before
    // the cast. For 12.5 the digits 125 with exponent -1 are multiplied by ten three times, giving
    // 125000. The magnitude test above keeps huge exponents out of this loop.
    __int128 scaled = 0;
    for (char c : d.digits) scaled = scaled * 10 + (c - '0');
    for (int e = d.exponent + 4; e > 0; --e) scaled *= 10;
    if (d.negative) scaled = -scaled;
    if (scaled > std::numeric_limits<std::int64_t>::max() || scaled < std::numeric_limits<std::int64_t>::min())
        site.fail(ErrorCode::ExprOverflow, "The number is out of range for a Currency (CCur)");
    return Value::currency(Currency{static_cast<std::int64_t>(scaled)});
}

Value cdateFn(CallArgs& a)
{
    Value v = a.get(0);
    return v.isNull() ? v : Value::dateTime(toDate(v, a.argSite(0)));
}

Value cboolFn(CallArgs& a)
{
    Value v = a.get(0);
    // toBool gives nothing for Null, so no separate test is needed before the result is turned
    // back into Null.
    auto b = toBool(v, a.argSite(0));
    return b ? Value::boolean(*b) : Value();
}

Value isNullFn(CallArgs& a) { return Value::boolean(a.get(0).isNull()); }

Value isNumericFn(CallArgs& a)
{
    Value v = a.get(0);
    // Text is numeric when the parser also used by Val accepts all that it is given here, without
    // Val's search for a prefix. Dates are not numeric, but Yes/No values reach the default and
    // are.
    switch (v.kind()) {
    case Value::Kind::Text: {
        Num n;
        return Value::boolean(parseNumberText(v.asText(), n));
    }
    case Value::Kind::Null:
    case Value::Kind::DateTime:
    case Value::Kind::Bytes: return Value::boolean(false);
    default: return Value::boolean(true);
    }
}

Value isDateFn(CallArgs& a)
{
    Value v = a.get(0);
    if (v.kind() == Value::Kind::DateTime) return Value::boolean(true);
    DateTime d;
    // Text that cannot be read as a date gives False, not an error. Numbers give False too, even
    // where CDate might convert them.
    return Value::boolean(v.kind() == Value::Kind::Text && parseDateText(v.asText(), d));
}

// Nz(value[, instead]): without `instead`, Null becomes 0 for numbers,
// dates and Yes/No values and "" for everything else.
Value nzFn(CallArgs& a)
{
    Value v = a.get(0);
    if (!v.isNull()) return v;
    if (a.size() > 1) return a.get(1);
    // A Null value carries no type of its own, so the replacement is chosen from the static type
    // of the argument expression.
    StaticType t = a.staticType(0);
    if (t == StaticType::Number || t == StaticType::Boolean || t == StaticType::Date) return Value::integer(0);
    return Value::text("");
}

Value iifFn(CallArgs& a)
{
    // A Null condition counts as false and selects the third argument.
    auto c = toBool(a.get(0), a.argSite(0));
    return a.get(c && *c ? 1 : 2);
}

} // namespace

// The implementations read their required arguments without checking size(), so the minimum counts
// here must match what they read. Nz has an optional argument and tests for it.
void addConversionFunctions(std::vector<Function>& t)
{
    using S = StaticType;
    t.push_back({"Val", 1, 1, S::Number, valFn});
    t.push_back({"Str", 1, 1, S::Text, strFn});
    t.push_back({"CStr", 1, 1, S::Text, cstrFn});
    t.push_back({"CInt", 1, 1, S::Number, cintFn});
    t.push_back({"CLng", 1, 1, S::Number, clngFn});
    t.push_back({"CDbl", 1, 1, S::Number, cdblFn});
    t.push_back({"CCur", 1, 1, S::Number, ccurFn});
    t.push_back({"CDate", 1, 1, S::Date, cdateFn});
    t.push_back({"CBool", 1, 1, S::Boolean, cboolFn});
    t.push_back({"IsNull", 1, 1, S::Boolean, isNullFn});
    t.push_back({"IsNumeric", 1, 1, S::Boolean, isNumericFn});
    t.push_back({"IsDate", 1, 1, S::Boolean, isDateFn});
    t.push_back({"Nz", 1, 2, S::Any, nzFn, 0});
    t.push_back({"IIf", 3, 3, S::Any, iifFn, 1});
}

} // namespace orvane::engine::expr
