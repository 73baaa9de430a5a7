// Microsoft Binary Format numbers decoded into doubles and exact text.
#include "engine/btrieve/mbf_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orvane::engine::btrieve {
namespace {

// An extended double holds the 56 mantissa bits of an 8-byte MBF number,
// so the value and the difference to a candidate decimal are exact.
static_assert(std::numeric_limits<long double>::digits >= 64, "long double must hold 64 mantissa bits");

constexpr int plainExponentLeast = -6;
constexpr int plainExponentMost = 20;

// Sign, mantissa with its implied leading bit, and the power of two of the
// mantissa's last bit. False for zero (exponent byte 0).
bool mbfParts(const std::uint8_t* p, std::size_t size, bool& negative, std::uint64_t& mantissa, int& lastBitPower)
{
    // Exponent in the last byte (bias 129), the sign in the top bit of the
    // byte before, then the mantissa, least significant byte first.
    const int exponent = p[size - 1];
    if (exponent == 0) return false;
    negative = p[size - 2] & 0x80;
    mantissa = (p[size - 2] & 0x7Fu) | 0x80u;
    for (std::size_t i = size - 2; i-- > 0;) mantissa = mantissa << 8 | p[i];
    const int bits = 8 * static_cast<int>(size - 1);  // the mantissa is 1.m scaled by 2^(bits-1)
    lastBitPower = exponent - 128 - bits;
    return true;
}

// Writes "[-]d.ddde±XX" as the engine writes numbers: positionally when the
// exponent is from -6 to 20.
void appendPositional(const char* scientific, std::string& out)
{
    const char* s = scientific;
    if (*s == '-') out += *s++;
    std::string digits;
    for (; *s && *s != 'e'; ++s)
        if (*s != '.') digits += *s;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int exponent = std::atoi(s + 1);
    if (exponent < plainExponentLeast || exponent > plainExponentMost) {
        out += digits[0];
        if (digits.size() > 1) out += '.' + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += e;
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(exponent) + 1);
        out += '.';
        out.append(digits, static_cast<std::size_t>(exponent) + 1, std::string::npos);
    }
}

} // namespace

double mbfToDouble(const std::uint8_t* p, std::size_t size)
{
    bool negative = false;
    std::uint64_t mantissa = 0;
    int power = 0;
    if (!mbfParts(p, size, negative, mantissa, power)) return 0.0;
    const double v = std::ldexp(static_cast<double>(mantissa), power);
    return negative ? -v : v;
}

void appendMbfText(const std::uint8_t* p, std::string& out)
{
    bool negative = false;
    std::uint64_t mantissa = 0;
    int power = 0;
    if (!mbfParts(p, 8, negative, mantissa, power)) {
        out += '0';
        return;
    }
    const long double v = std::ldexp(static_cast<long double>(mantissa), power) * (negative ? -1 : 1);
    // A decimal names this number when it lies closer to it than half the
    // mantissa's last bit. Reading the decimal back into a long double adds
    // at most half of the long double's last bit, which the margin covers.
    const long double half = std::ldexp(1.0L, power - 1);
    const long double within = half - half / 128;
    char text[64];
    for (int digits = 1; digits <= 21; ++digits) {
        std::snprintf(text, sizeof text, "%.*Le", digits - 1, v);
        const long double back = std::strtold(text, nullptr);
        if (std::fabs(back - v) < within) break;  // 18 digits always do
    }
    appendPositional(text, out);
}

} // namespace orvane::engine::btrieve
