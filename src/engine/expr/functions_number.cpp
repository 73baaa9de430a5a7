// Number functions: Abs, Int, Fix, Sgn, Round, Sqr. Integers and currency
// keep their exact kinds.
#include <cmath>
#include <limits>

#include "engine/expr/decimal.h"
#include "engine/expr/functions.h"
#include "engine/expr/value_ops.h"

namespace orvane::engine::expr {
namespace {

// Computes on the number form of the argument, with exact 64-bit arithmetic for integers and
// currency and floating point or decimal digits for the rest. A Null operand gives Null. Currency
// is held as a count of ten-thousandths, so whole units are multiples of 10000.
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

Value absFn(CallArgs& a)
{
    Value v = a.get(0);
    if (v.isNull()) return v;
    Site site = a.argSite(0);
    Num n = toNum(v, site);
    if (n.kind == Num::Kind::Integer || n.kind == Num::Kind::Currency) {
        // The lowest 64-bit value has no positive counterpart, so negating it would overflow.
        if (n.i == int64Min) site.fail(ErrorCode::ExprOverflow, "The result is too large");
        n.i = n.i < 0 ? -n.i : n.i;
    } else {
        n.d = std::fabs(n.d);
    }
    return numValue(n, site);
}

// Int rounds down, Fix toward zero.
Value wholePart(CallArgs& a, bool down)
{
    Value v = a.get(0);
    if (v.isNull()) return v;
    Site site = a.argSite(0);
    bool date = v.kind() == Value::Kind::DateTime;
    Num n = toNum(v, site);
    if (n.kind == Num::Kind::Currency) {
        // Division cuts toward zero, which is already right for Fix. Int takes one more unit off a
        // negative amount with a fraction: -1.5 is -15000, cut to -10000 and lowered to -20000.
        std::int64_t w = n.i / 10000 * 10000;
        if (down && n.i < 0 && n.i % 10000 != 0) w -= 10000;
        n.i = w;
    } else if (n.kind != Num::Kind::Integer) {
        n.d = down ? std::floor(n.d) : std::trunc(n.d);
    }
    // A date is rounded as its serial number and returned as a date, so Int of a date and time
    // drops the time.
    if (date) return Value::dateTime(checkedDate(n.d, site));
    return numValue(n, site);
}
Value intFn(CallArgs& a) { return wholePart(a, true); }
Value fixFn(CallArgs& a) { return wholePart(a, false); }

Value sgnFn(CallArgs& a)
{
    Value v = a.get(0);
    if (v.isNull()) return v;
    double d = toReal(v, a.argSite(0));
    return Value::integer(d > 0 ? 1 : d < 0 ? -1 : 0);
}

Value sqrFn(CallArgs& a)
{
    Value v = a.get(0);
    if (v.isNull()) return v;
    double d = toReal(v, a.argSite(0));
    if (d < 0) a.argSite(0).fail(ErrorCode::ExprInvalidArgument, "Sqr needs a number that is not negative");
    return Value::real(std::sqrt(d));
}

// Round(number[, decimals]): ties go to the even digit.
Value roundFn(CallArgs& a)
{
    Value v = a.get(0);
    std::optional<std::int64_t> places = 0;
    // Null decimals give a Null result, while a missing argument means 0. The range is checked
    // before the number is tested for Null.
    if (a.size() > 1) places = wholeArg(a, 1, 0, 300, "number of decimals of Round");
    if (v.isNull() || !places) return Value();
    Site site = a.argSite(0);
    Num n = toNum(v, site);
    int p = static_cast<int>(*places);
    switch (n.kind) {
    // The number of decimals cannot be negative, so an integer has nothing to round.
    case Num::Kind::Integer: return Value::integer(n.i);
    case Num::Kind::Currency: {
        if (p >= 4) return Value::currency(Currency{n.i});
        std::int64_t unit = 1;
        // For two decimals the unit is 100 ten-thousandths. 2.345 is 23450, so q is 234 and r is
        // 50, an exact tie; q is even and stays, giving 2.34. 2.355 has q 235 and goes up to 2.36.
        // The remainder takes the sign of the amount, so at most one of the two adjustments
        // applies.
        for (int i = p; i < 4; ++i) unit *= 10;
        std::int64_t q = n.i / unit, r = n.i % unit;
        if (2 * r > unit || (2 * r == unit && q % 2 != 0)) ++q;
        if (2 * r < -unit || (2 * r == -unit && q % 2 != 0)) --q;
        return Value::currency(Currency{q * unit});
    }
    case Num::Kind::Single: {
        // Rounds decimal digits and not the binary value, with the 7 significant digits a Single
        // can carry.
        Decimal d = Decimal::fromDouble(n.d, 7);
        d.roundTo(p, true);
        return Value::single(static_cast<float>(d.toDouble()));
    }
    case Num::Kind::Double: {
        Decimal d = Decimal::fromDouble(n.d);
        d.roundTo(p, true);
        return Value::real(d.toDouble());
    }
    }
    return Value();
}

} // namespace

// Int and Fix take their result type from argument 0, since a date stays a date there.
void addNumberFunctions(std::vector<Function>& t)
{
    using S = StaticType;
    t.push_back({"Abs", 1, 1, S::Number, absFn});
    t.push_back({"Int", 1, 1, S::Number, intFn, 0});
    t.push_back({"Fix", 1, 1, S::Number, fixFn, 0});
    t.push_back({"Sgn", 1, 1, S::Number, sgnFn});
    t.push_back({"Round", 1, 2, S::Number, roundFn});
    t.push_back({"Sqr", 1, 1, S::Number, sqrFn});
}

} // namespace orvane::engine::expr
