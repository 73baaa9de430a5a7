// Calendar arithmetic: Howard Hinnant's days-from-civil algorithms, shifted to
// the 1899-12-30 epoch that DateTime serials count from.
#include "engine/datetime.h"

#include <cmath>

namespace orvane::engine {
namespace {

// Days from 1970-01-01 to 1899-12-30.
constexpr std::int64_t epochShift = -25569;

std::int64_t unixDaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::int64_t daysFromCivil(int year, int month, int day)
{
    return unixDaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - epochShift;
}

void civilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    std::int64_t z = days + epochShift + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(y + (m <= 2));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

DateTime makeDateTime(const CivilDateTime& c)
{
    double days = static_cast<double>(daysFromCivil(c.year, c.month, c.day));
    double secs = c.hour * 3600.0 + c.minute * 60.0 + c.second;
    return DateTime{days + secs / 86400.0};
}

CivilDateTime splitDateTime(DateTime d)
{
    // Work in whole seconds so that 23:59:59.6 rounds into the next day.
    double totalSeconds = std::round(d.serial * 86400.0);
    auto secs = static_cast<std::int64_t>(totalSeconds);
    std::int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    std::int64_t rem = secs - days * 86400;
    CivilDateTime c;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(rem / 3600);
    c.minute = static_cast<int>(rem % 3600 / 60);
    c.second = static_cast<int>(rem % 60);
    return c;
}

int daysInMonth(int year, int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return lengths[month - 1];
}

bool validDate(int year, int month, int day)
{
    return year >= minYear && year <= maxYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

} // namespace orvane::engine
