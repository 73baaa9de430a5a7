// Julian day numbers of dates, and DTOS() text (see julian_day.h).
#include "engine/xbase/index/julian_day.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/datetime.h"

namespace orvane::engine::xbase::index {
namespace {

// The Julian day number of 1970-01-01.
constexpr std::int64_t julianOfUnixEpoch = 2440588;

} // namespace

double julianDay(int year, int month, int day)
{
    return static_cast<double>(daysFromCivil(year, month, day) - daysFromCivil(1970, 1, 1) + julianOfUnixEpoch);
}

double julianDayOfDtos(std::string_view dtos)
{
    if (dtos.size() != 8) return 0;
    int parts[3] = {};
    const int widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < widths[i]; ++j, ++at) {
            char c = dtos[at];
            if (c < '0' || c > '9') return 0;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    if (!validDate(parts[0], parts[1], parts[2])) return 0;
    return julianDay(parts[0], parts[1], parts[2]);
}

std::string dtosOfJulianDay(double day)
{
    if (!(day >= 1 && day < 1e8)) return std::string(8, ' ');
    int y = 0, m = 0, d = 0;
    civilFromDays(static_cast<std::int64_t>(std::floor(day)) - julianOfUnixEpoch + daysFromCivil(1970, 1, 1), y, m, d);
    if (y < 0 || y > 9999) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

} // namespace orvane::engine::xbase::index
