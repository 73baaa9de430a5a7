// Key encodings of .ntx files (see ntx_key_codec.h).
#include "engine/xbase/index/ntx_key_codec.h"

#include <cstdlib>

#include "engine/decimal_text.h"
#include "engine/xbase/index/tree_file_io.h"
#include "engine/xbase/index/julian_day.h"

namespace orvane::engine::xbase::index::ntx {
namespace {

constexpr char negativeDigitBase = 0x5C;  // '0' + 0x2C: digit d of a negative number is 0x2C - d

bool isNegativeDigit(char c) { return c >= negativeDigitBase - '9' && c <= negativeDigitBase - '0'; }

} // namespace

std::string encodeNumber(std::string_view decimalText, int width, int decimals)
{
    std::string canonical;
    if (!parseDecimal(decimalText, canonical) || !fitDecimal(canonical, maxDecimalPrecision, decimals)) canonical = "0";
    bool negative = canonical[0] == '-';
    if (negative) canonical.erase(0, 1);
    size_t dot = canonical.find('.');
    std::string whole = canonical.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : canonical.substr(dot + 1);
    fraction.resize(size_t(decimals), '0');
    std::string text = decimals > 0 ? whole + "." + fraction : whole;
    if (negative && text.find_first_not_of("0.") == std::string::npos) negative = false;  // -0 is 0
    // STR() shows a number too wide for its field as asterisks: the key
    // becomes all nines, the highest a positive key can be.
    if (int(text.size()) + (negative ? 1 : 0) > width) return std::string(size_t(width), '9');
    text.insert(0, size_t(width) - text.size(), '0');
    if (negative) {
        for (char& c : text)
            if (c >= '0' && c <= '9') c = char(negativeDigitBase - c);
    }
    return text;
}

std::string decodeNumber(std::string_view stored)
{
    std::string text;
    bool negative = false;
    for (char c : stored) {
        if (isNegativeDigit(c)) {
            negative = true;
            text += char(negativeDigitBase - c);
        } else if (c != ' ') {
            text += c;
        }
    }
    std::string canonical;
    if (!parseDecimal((negative ? "-" : "") + text, canonical)) return "0";
    return canonical;
}

std::string encodeKey(const Key& key, int length, int decimals)
{
    if (key.type == KeyType::Numeric) {
        if (key.blank) return encodeNumber("0", length, decimals);
        return encodeNumber(key.text.empty() ? std::to_string(key.number) : key.text, length, decimals);
    }
    return padded(key.text, length);
}

Key decodeKey(std::string_view stored, KeyType type)
{
    Key key;
    key.type = type;
    if (type == KeyType::Numeric) {
        key.text = decodeNumber(stored);
        key.number = std::strtod(key.text.c_str(), nullptr);
    } else {
        key.text = std::string(stored);
        if (type == KeyType::Date) {
            key.number = julianDayOfDtos(key.text);
            key.blank = key.number == 0;
        }
    }
    return key;
}

} // namespace orvane::engine::xbase::index::ntx
