// Microsoft Binary Format numbers decoded into doubles and exact text.
#include "engine/btrieve/mbf_number.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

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

// Natural numbers of a few hundred bits, enough to compare a decimal with
// an MBF number exactly: 32-bit words, least significant first.
using Natural = std::vector<std::uint32_t>;

void multiply(Natural& n, std::uint32_t by)
{
    std::uint64_t carry = 0;
    for (std::uint32_t& w : n) {
        carry += static_cast<std::uint64_t>(w) * by;
        w = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    if (carry) n.push_back(static_cast<std::uint32_t>(carry));
}

Natural natural(std::uint64_t v, int twos, int fives)
{
    Natural n{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
    for (; twos >= 16; twos -= 16) multiply(n, 1u << 16);
    if (twos > 0) multiply(n, 1u << twos);
    for (; fives >= 13; fives -= 13) multiply(n, 1220703125u);  // 5^13
    for (; fives > 0; --fives) multiply(n, 5);
    while (n.size() > 1 && n.back() == 0) n.pop_back();
    return n;
}

int compare(const Natural& a, const Natural& b)
{
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

Natural difference(const Natural& big, const Natural& small)  // big >= small
{
    Natural d = big;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::int64_t x = static_cast<std::int64_t>(d[i]) - borrow - (i < small.size() ? small[i] : 0);
        borrow = x < 0;
        d[i] = static_cast<std::uint32_t>(x + (borrow << 32));
    }
    while (d.size() > 1 && d.back() == 0) d.pop_back();
    return d;
}

// Whether digits * 10^q lies closer to mantissa * 2^power than half of
// 2^power, all of them scaled to whole numbers.
bool closerThanHalf(std::uint64_t digits, int q, std::uint64_t mantissa, int power)
{
    const int twos = std::max({0, -q, 1 - power});
    const int fives = std::max(0, -q);
    const Natural x = natural(digits, q + twos, q + fives);
    const Natural v = natural(mantissa, power + twos, fives);
    const Natural half = natural(1, power - 1 + twos, fives);
    const Natural d = compare(x, v) >= 0 ? difference(x, v) : difference(v, x);
    return compare(d, half) < 0;
}

// The digits and the power of ten of the last one of "[-]d.ddde±XX".
void scientificParts(const char* s, std::uint64_t& digits, int& q)
{
    if (*s == '-') ++s;
    digits = 0;
    int count = 0;
    for (; *s && *s != 'e'; ++s)
        if (*s != '.') digits = digits * 10 + static_cast<std::uint64_t>(*s - '0'), ++count;
    q = std::atoi(s + 1) - (count - 1);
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
    // mantissa's last bit. Reading the decimal back into a long double is
    // off by at most half of the long double's last bit (1/256 of the
    // mantissa's): outside that margin the long double decides, inside it
    // whole-number arithmetic does.
    const long double half = std::ldexp(1.0L, power - 1);
    const long double margin = half / 128;
    char text[64];
    for (int count = 1; count <= 20; ++count) {  // 18 digits always do
        std::snprintf(text, sizeof text, "%.*Le", count - 1, v);
        const long double off = std::fabs(std::strtold(text, nullptr) - v);
        if (off < half - margin) break;
        if (off > half + margin) continue;
        std::uint64_t digits = 0;
        int q = 0;
        scientificParts(text, digits, q);
        if (closerThanHalf(digits, q, mantissa, power)) break;
    }
    appendPositional(text, out);
}

} // namespace orvane::engine::btrieve
