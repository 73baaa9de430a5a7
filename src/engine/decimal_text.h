// Exact decimals as the engine holds them (the values of Decimal fields):
// text with an optional '-', the whole digits without leading zeros, and a
// '.' with the fraction only when it is not zero: "-1234.5678", "0",
// "50.325". Every digit is kept, up to 28 of them.
#pragma once

#include <string>
#include <string_view>

namespace orvane::engine {

constexpr int maxDecimalPrecision = 28;

// Reads decimal text (spaces around, a sign, digits with an optional point
// and fraction, an optional exponent: " +1.50 ", "-.5", "1e-05") into the
// canonical form; false when it is not a number or has more than 80 digits.
bool parseDecimal(std::string_view text, std::string& canonical);

// Fits a canonical decimal to a field of `precision` digits, `scale` of them
// after the point: the fraction is rounded half away from zero to `scale`
// digits. False when the whole part needs more than precision - scale digits.
bool fitDecimal(std::string& canonical, int precision, int scale);

} // namespace orvane::engine
