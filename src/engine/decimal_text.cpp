// Parsing and fitting of exact decimal text.
#include "engine/decimal_text.h"

#include <cstdlib>

namespace orvane::engine {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal as sign, whole digits and fraction digits, made canonical.
std::string canonicalOf(bool negative, std::string whole, std::string frac)
{
    std::size_t lead = whole.find_first_not_of('0');
    whole = lead == std::string::npos ? "0" : whole.substr(lead);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out;
    if (negative && (whole != "0" || !frac.empty())) out.push_back('-');
    out += whole;
    if (!frac.empty()) out += "." + frac;
    return out;
}

} // namespace

bool parseDecimal(std::string_view text, std::string& canonical)
{
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;  // whole and fraction together
    int point = -1;      // digits before the point
    for (; i < n && (isDigit(text[i]) || (text[i] == '.' && point < 0)); ++i) {
        if (text[i] == '.') point = static_cast<int>(digits.size());
        else digits.push_back(text[i]);
    }
    if (digits.empty() || digits.size() > 80) return false;
    if (point < 0) point = static_cast<int>(digits.size());
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        if (i == n) return false;
        int exp = 0;
        for (; i < n && isDigit(text[i]); ++i) {
            exp = exp * 10 + (text[i] - '0');
            if (exp > 80) return false;
        }
        point += expNegative ? -exp : exp;
    }
    if (i != n) return false;
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    if (point > static_cast<int>(digits.size())) digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    if (digits.size() > 200) return false;
    canonical = canonicalOf(negative, digits.substr(0, static_cast<std::size_t>(point)),
                            digits.substr(static_cast<std::size_t>(point)));
    return true;
}

bool fitDecimal(std::string& canonical, int precision, int scale)
{
    if (precision < 1 || precision > maxDecimalPrecision) precision = maxDecimalPrecision;
    if (scale < 0 || scale > precision) scale = 0;
    bool negative = !canonical.empty() && canonical[0] == '-';
    std::string body = canonical.substr(negative ? 1 : 0);
    auto dot = body.find('.');
    std::string whole = body.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : body.substr(dot + 1);
    if (static_cast<int>(frac.size()) > scale) {
        bool up = frac[static_cast<std::size_t>(scale)] >= '5';
        frac.resize(static_cast<std::size_t>(scale));
        // Carry the rounding through the fraction into the whole digits.
        std::string all = whole + frac;
        for (std::size_t k = all.size(); up && k-- > 0;) {
            if (all[k] == '9') {
                all[k] = '0';
            } else {
                ++all[k];
                up = false;
            }
        }
        if (up) all = "1" + all;
        whole = all.substr(0, all.size() - frac.size());
        frac = all.substr(all.size() - frac.size());
    }
    std::string fitted = canonicalOf(negative, whole, frac);
    std::size_t wholeDigits = fitted.find_first_of('.');
    wholeDigits = (wholeDigits == std::string::npos ? fitted.size() : wholeDigits) - (fitted[0] == '-' ? 1 : 0);
    if (fitted == "0" || fitted.rfind("0.", 0) == 0 || fitted.rfind("-0.", 0) == 0) wholeDigits = 0;
    if (static_cast<int>(wholeDigits) > precision - scale) return false;
    canonical = fitted;
    return true;
}

} // namespace orvane::engine
