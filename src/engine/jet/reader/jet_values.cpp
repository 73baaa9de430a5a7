// Decoding of Decimal, Date/Time Extended and calculated values of Access files.
#include "engine/jet/reader/jet_values.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace orvane::engine::jet {
namespace {

using U128 = unsigned __int128;

std::uint64_t le(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

std::string scaledText(U128 v, bool negative, int scale)
{
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    scale = std::clamp(scale, 0, 38);
    while (static_cast<int>(digits.size()) <= scale) digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    const std::size_t whole = digits.size() - static_cast<std::size_t>(scale);
    std::string frac = digits.substr(whole);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string text = digits.substr(0, whole);
    if (!frac.empty()) text += "." + frac;
    if (negative && text != "0") text.insert(text.begin(), '-');
    return text;
}

bool digitsAt(const unsigned char* p, std::size_t count, std::int64_t& out)
{
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        out = out * 10 + (p[i] - '0');
    }
    return true;
}

// The civil date of a day number counted from 1970-01-01.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

} // namespace

std::string decimalText(const unsigned char* p, int scale)
{
    U128 v = 0;
    for (int w = 0; w < 4; ++w) v = (v << 32) | le(p + 1 + 4 * w, 4);
    return scaledText(v, (p[0] & 0x80) != 0, scale);
}

std::optional<std::string> extendedDateText(const unsigned char* p, std::size_t size)
{
    constexpr std::int64_t daysFrom0001To1970 = 719162;
    std::int64_t days = 0, seconds = 0, ticks = 0;
    if (size < 39 || p[19] != ':' || !digitsAt(p, 19, days) || !digitsAt(p + 20, 12, seconds) ||
        !digitsAt(p + 32, 7, ticks) || days > 3652058 || seconds >= 86400)  // up to 9999-12-31
        return std::nullopt;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days - daysFrom0001To1970, year, month, day);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
    std::string text(buf, static_cast<std::size_t>(n));
    if (seconds == 0 && ticks == 0) return text;
    n = std::snprintf(buf, sizeof buf, " %02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    text.append(buf, static_cast<std::size_t>(n));
    if (ticks != 0) {
        n = std::snprintf(buf, sizeof buf, ".%07lld", static_cast<long long>(ticks));
        std::string frac(buf, static_cast<std::size_t>(n));
        while (frac.back() == '0') frac.pop_back();
        text += frac;
    }
    return text;
}

Span calculatedResult(const unsigned char* p, std::size_t size)
{
    constexpr std::size_t lengthAt = 16, dataAt = 20;
    if (size < dataAt) return {0, size};
    const std::uint64_t length = le(p + lengthAt, 4);
    return {dataAt, static_cast<std::size_t>(std::min<std::uint64_t>(length, size - dataAt))};
}

std::optional<std::string> calculatedDecimalText(const unsigned char* p, std::size_t size)
{
    if (size < 4) return std::nullopt;
    const auto total = static_cast<std::size_t>(le(p, 2));
    std::size_t bytes = (total > 0 ? total : size - 2) - std::min<std::size_t>(2, total > 0 ? total : size - 2);
    bytes = std::min<std::size_t>(bytes / 4 * 4, 16);
    if (4 + bytes > size) return std::nullopt;
    const int scale = p[2];
    const bool negative = p[3] != 0;
    const unsigned char* m = p + 4;
    U128 v = 0;
    std::size_t pos = 0;
    if (bytes % 8 != 0) {
        v = le(m, 4);
        pos = 4;
    }
    for (; pos < bytes; pos += 8) v = (v << 64) | le(m + pos, 8);
    return scaledText(v, negative, scale);
}

} // namespace orvane::engine::jet
