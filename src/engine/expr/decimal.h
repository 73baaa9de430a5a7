// Numbers as decimal digits, for Format, Round, Str and CStr: doubles carry
// 15 significant digits (what users see and type), integers and currency
// every digit they have.
#pragma once

#include <cstdint>
#include <string>

#include "engine/value.h"

namespace orvane::engine::expr {

// value = (negative ? -1 : 1) * digits * 10^exponent; digits has no leading
// zeros ("0" for zero).
struct Decimal {
    bool negative = false;
    std::string digits = "0";
    int exponent = 0;

    static Decimal fromInteger(std::int64_t i);
    static Decimal fromCurrency(Currency c);
    static Decimal fromDouble(double d, int significant = 15);

    bool isZero() const { return digits == "0"; }
    // Keeps at most `decimals` digits after the point (decimals may be
    // negative: -2 rounds to hundreds). Ties go away from zero, or to the
    // even digit when halfEven is set.
    void roundTo(int decimals, bool halfEven = false);
    // Drops zeros at the end of the digits, moving the exponent.
    void trim();
    // Digits before the point ("0" when none) and after it (exactly
    // max(0, -exponent) digits).
    std::string integerPart() const;
    std::string fractionPart() const;
    // The position of the first digit relative to the point: 123.4 -> 3, 0.05 -> -1.
    int magnitude() const { return static_cast<int>(digits.size()) + exponent; }
    double toDouble() const;
};

// Text of a number as CStr gives it: integers and currency exactly, doubles
// with up to 15 significant digits (singles 7), with an exponent (1E+20,
// 1E-05) when very large or very small.
std::string numberText(const Value& v);

} // namespace orvane::engine::expr
