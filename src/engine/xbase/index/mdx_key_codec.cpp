// Key encodings of dBase IV .mdx files (see mdx_key_codec.h).
#include "engine/xbase/index/mdx_key_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/datetime.h"
#include "engine/decimal_text.h"
#include "engine/xbase/index/tree_file_io.h"
#include "engine/xbase/index/julian_day.h"

namespace orvane::engine::xbase::index::mdx {
namespace {

constexpr int bcdSigBias = 52;
constexpr int bcdMaxDigits = 20;

// Keys are compared at every step of a search, so their digits are held
// without allocating.
struct BcdParts {
    bool negative = false;
    int power = 0;  // digits before the point (negative: zeros after it)
    char buf[bcdMaxDigits];
    int begin = 0, end = 0;  // buf[begin, end): significant digits, no leading or trailing zeros
    bool empty() const { return begin == end; }
    int size() const { return end - begin; }
    std::string digits() const { return std::string(buf + begin, buf + end); }
};

BcdParts splitBcd(std::string_view s)
{
    BcdParts p;
    if (s.size() < bcdBytes) return p;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    p.negative = (b[1] & 0x80) != 0;
    int count = (b[1] >> 2) & 0x1F;
    if (count > bcdMaxDigits) count = bcdMaxDigits;
    p.power = int(b[0]) - bcdSigBias;
    for (int i = 0; i < count; ++i) {
        unsigned char byte = b[2 + i / 2];
        p.buf[i] = char('0' + ((i % 2 == 0) ? (byte >> 4) : (byte & 0x0F)) % 10);
    }
    p.end = count;
    while (p.end > 0 && p.buf[p.end - 1] == '0') --p.end;
    // Leading zeros move the point: "0.05" may come as power 0, digits "05".
    while (p.begin < p.end && p.buf[p.begin] == '0') {
        ++p.begin;
        --p.power;
    }
    return p;
}

// The digits of a stored number read in place: a key is compared at every
// step of a search, so nothing is copied.
struct BcdDigits {
    explicit BcdDigits(std::string_view s)
    {
        if (s.size() < bcdBytes) return;
        b = reinterpret_cast<const unsigned char*>(s.data());
        count = std::min((b[1] >> 2) & 0x1F, bcdMaxDigits);
        while (first < count && at(first) == 0) ++first;  // leading zeros move the point
        if (first == count) return;                       // zero, whatever its sign
        sign = (b[1] & 0x80) ? -1 : 1;
        power = int(b[0]) - bcdSigBias - first;
    }
    int at(int i) const { return ((i % 2 == 0) ? (b[2 + i / 2] >> 4) : (b[2 + i / 2] & 0x0F)) % 10; }
    // Digit i after the first significant one; zeros past the stored ones.
    int significant(int i) const { return first + i < count ? at(first + i) : 0; }

    const unsigned char* b = nullptr;
    int count = 0, first = 0, sign = 0, power = 0;
};

int compareBcd(std::string_view a, std::string_view b)
{
    BcdDigits x(a), y(b);
    if (x.sign != y.sign) return x.sign < y.sign ? -1 : 1;
    if (x.sign == 0) return 0;
    int magnitude = 0;
    if (x.power != y.power) {
        magnitude = x.power < y.power ? -1 : 1;
    } else {
        const int n = std::max(x.count - x.first, y.count - y.first);
        for (int i = 0; i < n && magnitude == 0; ++i) {
            int dx = x.significant(i), dy = y.significant(i);
            if (dx != dy) magnitude = dx < dy ? -1 : 1;
        }
    }
    return x.sign > 0 ? magnitude : -magnitude;
}

double readDouble(std::string_view s)
{
    unsigned char b[8] = {};
    std::memcpy(b, s.data(), std::min<size_t>(8, s.size()));
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::string writeDouble(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[i] = char((bits >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

std::string encodeBcd(std::string_view decimalText)
{
    std::string canonical;
    if (!parseDecimal(decimalText, canonical)) canonical = "0";
    bool negative = !canonical.empty() && canonical[0] == '-';
    if (negative) canonical.erase(0, 1);
    size_t dot = canonical.find('.');
    std::string whole = canonical.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : canonical.substr(dot + 1);
    int power = 0;
    std::string digits;
    if (whole != "0") {
        power = int(whole.size());
        digits = whole + fraction;
    } else {
        size_t zeros = fraction.find_first_not_of('0');
        if (zeros != std::string::npos) {
            power = -int(zeros);
            digits = fraction.substr(zeros);
        }
    }
    if (digits.size() > size_t(bcdMaxDigits)) digits.resize(bcdMaxDigits);
    std::string out(bcdBytes, '\0');
    out[0] = char(bcdSigBias + power);
    out[1] = char((digits.size() << 2) | 0x01 | ((negative && !digits.empty()) ? 0x80 : 0));
    for (size_t i = 0; i < digits.size(); ++i) {
        int d = digits[i] - '0';
        out[2 + i / 2] = char(out[2 + i / 2] | (i % 2 == 0 ? d << 4 : d));
    }
    return out;
}

std::string decodeBcd(std::string_view stored)
{
    BcdParts p = splitBcd(stored);
    const std::string digits = p.digits();
    if (digits.empty()) return "0";
    std::string text = p.negative ? "-" : "";
    int count = int(digits.size());
    if (p.power <= 0) {
        text += "0." + std::string(size_t(-p.power), '0') + digits;
    } else if (p.power >= count) {
        text += digits + std::string(size_t(p.power - count), '0');
    } else {
        text += digits.substr(0, size_t(p.power)) + "." + digits.substr(size_t(p.power));
    }
    return text;
}

std::string encodeKey(const Key& key, KeyType type, int length)
{
    switch (type) {
    case KeyType::Numeric:
        if (key.blank) return encodeBcd("0");
        return encodeBcd(key.text.empty() ? std::to_string(key.number) : key.text);
    case KeyType::Date: {
        double day = key.blank ? 0 : key.number;
        if (!key.blank && day == 0 && !key.text.empty()) day = julianDayOfDtos(key.text);
        return writeDouble(day);
    }
    case KeyType::Character:
    case KeyType::Logical:
        break;
    }
    return padded(key.text, length);
}

Key decodeKey(std::string_view stored, KeyType type)
{
    Key key;
    key.type = type;
    switch (type) {
    case KeyType::Numeric:
        key.text = decodeBcd(stored);
        key.number = std::strtod(key.text.c_str(), nullptr);
        break;
    case KeyType::Date:
        key.number = readDouble(stored);
        key.text = dtosOfJulianDay(key.number);
        key.blank = key.number == 0;
        if (key.blank) key.number = 0;
        break;
    case KeyType::Character:
    case KeyType::Logical:
        key.text = std::string(stored);
        break;
    }
    return key;
}

int compareStored(std::string_view a, std::string_view b, KeyType type)
{
    switch (type) {
    case KeyType::Numeric:
        return compareBcd(a, b);
    case KeyType::Date: {
        double x = readDouble(a), y = readDouble(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case KeyType::Character:
    case KeyType::Logical:
        break;
    }
    int c = a.compare(b);  // std::string_view compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace orvane::engine::xbase::index::mdx
