// Conversions and operators on values, as the condition language defines
// them. Callers deal with Null first; every function here throws a
// positioned Error (site.h) for a value it cannot use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/expr/ast.h"
#include "engine/expr/site.h"
#include "engine/value.h"

namespace orvane::engine::expr {

// A number taken from a value for arithmetic: Integer (exact), Currency
// (exact, `i` in ten-thousandths), Single or Double (`d`).
struct Num {
    enum class Kind { Integer, Currency, Single, Double } kind = Kind::Integer;
    std::int64_t i = 0;
    double d = 0;
    double real() const;
};

// Text that is a number: optional spaces and sign, digits with an optional
// point and exponent. Whole numbers that fit are Integer, others Double.
bool parseNumberText(std::string_view text, Num& out);

StaticType staticTypeOf(Value::Kind kind);
// False when values of these types can never be compared (text with a
// number, a date or a Boolean; bytes with anything but bytes).
bool comparable(StaticType a, StaticType b);

// Conversions of a non-null value.
Num toNum(const Value& v, const Site& site);          // Boolean is -1/0, a date its serial, text parsed
Value numValue(const Num& n, const Site& site);       // a Double that is not finite overflows
double toReal(const Value& v, const Site& site);
std::optional<bool> toBool(const Value& v, const Site& site);  // nothing for Null
DateTime toDate(const Value& v, const Site& site);   // numbers are serials, text is parsed; range-checked
DateTime checkedDate(double serial, const Site& site);
std::string toText(const Value& v, const Site& site);  // the CStr text; bytes are a mismatch
// A whole number by banker's rounding, refused outside [lo, hi] with `what` in the text.
std::int64_t toWhole(const Value& v, const Site& site, std::int64_t lo, std::int64_t hi, std::string_view what);

// The binary arithmetic operators (^ * / \ Mod + -); Null gives Null.
Value arithmetic(Op op, const Value& a, const Value& b, const Site& site);
Value negate(const Value& a, const Site& site);
// & : Null counts as empty text; Null & Null is Null.
Value concatenate(const Value& a, const Value& b, const Site& site);
// <0, 0, >0; nothing when either side is Null (or a number is NaN).
std::optional<int> compareValues(const Value& a, const Value& b, const Site& site);

} // namespace orvane::engine::expr
