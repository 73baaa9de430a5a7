// Date functions: Date, Time, Now, Year, Month, Day, Hour, Minute, Second,
// Weekday, DateSerial, DateAdd, DateDiff, DatePart. Days of the week count
// from 1; the first day of the week is Sunday unless an argument says
// otherwise (1 Sunday ... 7 Saturday, 0 the default).
#include <cmath>
#include <ctime>
#include <limits>

#include "engine/datetime.h"
#include "engine/expr/functions.h"
#include "engine/expr/text_fold.h"
#include "engine/expr/value_ops.h"

namespace orvane::engine::expr {
namespace {

// Evaluates the date functions by splitting a date into civil parts, computing on whole day or
// second numbers, and building a checked date or an integer from the outcome. Interval codes are
// decoded once by intervalArg and then steer the switches of DateAdd, DateDiff and DatePart. Week
// calculations share weekdayFrom, which sets the position of a day within its week. Arguments are
// generally read and range-checked before the test for Null, so an invalid option can fail even
// when the date is Null.
constexpr std::int64_t big = std::numeric_limits<std::int32_t>::max();

// Division rounding down, where C++ rounds toward zero: floorDiv(-1, 12) is -1, not 0. Months
// before year 0 and seconds before day 0 need this to land in the preceding year or day. The
// divisor must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

CivilDateTime localNow()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    CivilDateTime c;
    c.year = tm.tm_year + 1900, c.month = tm.tm_mon + 1, c.day = tm.tm_mday;
    // The C library may report second 60 for a leap second; it is held at 59 so that the time
    // stays within its minute.
    c.hour = tm.tm_hour, c.minute = tm.tm_min, c.second = std::min(tm.tm_sec, 59);
    return c;
}

Value nowFn(CallArgs&) { return Value::dateTime(makeDateTime(localNow())); }
Value dateFn(CallArgs&)
{
    // The clock is read once and the time parts cleared, so all date parts come from the same
    // moment.
    CivilDateTime c = localNow();
    c.hour = c.minute = c.second = 0;
    return Value::dateTime(makeDateTime(c));
}
Value timeFn(CallArgs&)
{
    // Only the time is copied; the date parts of t keep the defaults of CivilDateTime.
    CivilDateTime c = localNow(), t;
    t.hour = c.hour, t.minute = c.minute, t.second = c.second;
    return Value::dateTime(makeDateTime(t));
}

// A date argument split into its parts; nothing for Null.
std::optional<CivilDateTime> dateArg(CallArgs& a, std::size_t i)
{
    Value v = a.get(i);
    if (v.isNull()) return std::nullopt;
    return splitDateTime(toDate(v, a.argSite(i)));
}

// One body serves Year through Second: the template argument selects the member of the split date
// to return.
template <int CivilDateTime::*Part>
Value partFn(CallArgs& a)
{
    auto c = dateArg(a, 0);
    return c ? Value::integer((*c).*Part) : Value();
}

std::int64_t dayNumber(const CivilDateTime& c) { return daysFromCivil(c.year, c.month, c.day); }
std::int64_t secondNumber(const CivilDateTime& c)
{
    // The 64-bit day number comes first in the sum, so the product with 86400 is also 64-bit.
    return dayNumber(c) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

// 1..7 counted from `firstDay` (1 Sunday ... 7 Saturday).
int weekdayFrom(std::int64_t days, int firstDay)
{
    // Day 0 counts as a Saturday: (0 + 6) % 7 + 1 is 7, and day 1 gives 1, Sunday. The extra + 7
    // keeps the remainder from going negative for earlier days. With Monday (2) as first day, the
    // next line turns Sunday into (1 - 2 + 7) % 7 + 1 = 7.
    int sunday1 = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
    return (sunday1 - firstDay + 7) % 7 + 1;
}

int firstDayArg(CallArgs& a, std::size_t i)
{
    if (a.size() <= i) return 1;
    auto d = wholeArg(a, i, 0, 7, "first day of the week (0 to 7)");
    // Null and 0 both mean the default, Sunday, as does a missing argument.
    return d && *d != 0 ? static_cast<int>(*d) : 1;
}

int firstWeekArg(CallArgs& a, std::size_t i)
{
    if (a.size() <= i) return 1;
    auto w = wholeArg(a, i, 0, 3, "first week of the year (0 to 3)");
    return w && *w != 0 ? static_cast<int>(*w) : 1;
}

Value weekdayFn(CallArgs& a)
{
    auto c = dateArg(a, 0);
    int first = firstDayArg(a, 1);
    return c ? Value::integer(weekdayFrom(dayNumber(*c), first)) : Value();
}

// The day week 1 of `year` begins on: 1 the week of January 1, 2 the first
// week with four days in the year, 3 the first full week.
std::int64_t weekOneStart(int year, int firstDay, int firstWeek)
{
    std::int64_t jan1 = daysFromCivil(year, 1, 1);
    int index = weekdayFrom(jan1, firstDay) - 1;  // 0..6 days into its week
    if (firstWeek == 1) return jan1 - index;
    // With index 3, the week of January 1 has 7 - 3 = 4 days in the year and is week 1; from index
    // 4 on, week 1 starts at the next week boundary.
    if (firstWeek == 2) return index <= 3 ? jan1 - index : jan1 + (7 - index);
    return index == 0 ? jan1 : jan1 + (7 - index);
}

int weekOfYear(const CivilDateTime& c, int firstDay, int firstWeek)
{
    std::int64_t day = dayNumber(c);
    std::int64_t start = weekOneStart(c.year, firstDay, firstWeek);
    // Under rules 2 and 3 the first days of January can precede week 1 and are then numbered in
    // the last week of the year before. Likewise late December can belong to week 1 of the next
    // year. Rule 1 is left out of that second test, so its last days of December keep the high
    // number of their own year.
    if (day < start) start = weekOneStart(c.year - 1, firstDay, firstWeek);
    else if (firstWeek != 1 && day >= weekOneStart(c.year + 1, firstDay, firstWeek)) return 1;
    return static_cast<int>((day - start) / 7 + 1);
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// Sets isNull in both cases; for Null the returned Day is only a placeholder, so callers must test
// isNull before acting on the interval. Case is ignored, and n is minutes because m is months.
Interval intervalArg(CallArgs& a, std::size_t i, std::optional<bool>& isNull)
{
    auto s = textArg(a, i);
    isNull = !s;
    if (!s) return Interval::Day;
    std::string l = toLowerText(*s);
    if (l == "yyyy") return Interval::Year;
    if (l == "q") return Interval::Quarter;
    if (l == "m") return Interval::Month;
    if (l == "y") return Interval::DayOfYear;
    if (l == "d") return Interval::Day;
    if (l == "w") return Interval::Weekday;
    if (l == "ww") return Interval::Week;
    if (l == "h") return Interval::Hour;
    if (l == "n") return Interval::Minute;
    if (l == "s") return Interval::Second;
    a.argSite(i).fail(ErrorCode::ExprInvalidArgument,
                      "Unknown date interval " + quote(*s) + " (use yyyy, q, m, y, d, w, ww, h, n or s)");
}

// A date from possibly overflowing year and month counts, the day clamped
// to the month's length when `clamp` is set.
Value buildDate(std::int64_t year, std::int64_t month, std::int64_t day, double timeOfDay, bool clamp, const Site& site)
{
    // Months are counted from year 0 so that out-of-range months carry into the year. Year 2024,
    // month 0 gives 24287, which splits into year 2023 and month 12.
    std::int64_t months = year * 12 + (month - 1);
    std::int64_t y = floorDiv(months, 12);
    int m = static_cast<int>(months - y * 12) + 1;
    // Checked before the year is narrowed to int. One spare year on each side lets the day count
    // bring the date back, as day 0 of January 10000 is December 31, 9999; checkedDate then judges
    // the final serial.
    if (y < minYear - 1 || y > maxYear + 1) site.fail(ErrorCode::ExprOverflow, "The date is outside the years 100 to 9999");
    int yi = static_cast<int>(y);
    if (clamp && day > daysInMonth(yi, m)) day = daysInMonth(yi, m);
    // Starts from the first of the month and adds days, so an unclamped day runs on: February 30,
    // 2023 becomes March 2.
    double serial = static_cast<double>(daysFromCivil(yi, m, 1) + (day - 1)) + timeOfDay;
    return Value::dateTime(checkedDate(serial, site));
}

Value dateSerialFn(CallArgs& a)
{
    auto y = wholeArg(a, 0, -big, big, "year of DateSerial");
    auto m = wholeArg(a, 1, -big, big, "month of DateSerial");
    auto d = wholeArg(a, 2, -big, big, "day of DateSerial");
    if (!y || !m || !d) return Value();
    // Two-digit years are placed in a century: 0 to 29 become 2000 to 2029, and 30 to 99 become
    // 1930 to 1999. Negative years are left as they are.
    std::int64_t year = *y >= 0 && *y < 100 ? (*y < 30 ? 2000 + *y : 1900 + *y) : *y;
    return buildDate(year, *m, *d, 0, false, a.site());
}

Value dateAddFn(CallArgs& a)
{
    std::optional<bool> intervalNull;
    Interval iv = intervalArg(a, 0, intervalNull);
    // Enough for any step within the years 100 to 9999, in seconds.
    constexpr std::int64_t limit = 400000000000LL;
    auto n = wholeArg(a, 1, -limit, limit, "number of DateAdd");
    Value dv = a.get(2);
    if (*intervalNull || !n || dv.isNull()) return Value();
    Site site = a.argSite(2);
    DateTime d = toDate(dv, site);
    CivilDateTime c = splitDateTime(d);
    double timeOfDay = (c.hour * 3600.0 + c.minute * 60.0 + c.second) / 86400.0;
    // Tests the count against limit / perStep before multiplying, so the product stays within the
    // limit and cannot overflow. With 3600 seconds per hour, at most 111111111 hours pass.
    auto checkSteps = [&](std::int64_t perStep) {
        if (*n > limit / perStep || *n < -limit / perStep) site.fail(ErrorCode::ExprOverflow, "The date is outside the years 100 to 9999");
        return *n * perStep;
    };
    switch (iv) {
    // Years, quarters and months clamp the day, so January 31 plus one month is the last day of
    // February. Weeks and days do not clamp, as they must run across month ends.
    case Interval::Year: return buildDate(c.year + checkSteps(12) / 12, c.month, c.day, timeOfDay, true, site);
    case Interval::Quarter: return buildDate(c.year, c.month + checkSteps(3), c.day, timeOfDay, true, site);
    case Interval::Month: return buildDate(c.year, c.month + checkSteps(1), c.day, timeOfDay, true, site);
    case Interval::Week: return buildDate(c.year, c.month, c.day + checkSteps(7), timeOfDay, false, site);
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday: return buildDate(c.year, c.month, c.day + checkSteps(1), timeOfDay, false, site);
    case Interval::Hour:
    case Interval::Minute:
    case Interval::Second: {
        std::int64_t per = iv == Interval::Hour ? 3600 : iv == Interval::Minute ? 60 : 1;
        // Splits the total with floorDiv, so the seconds left over lie between 0 and 86399 even
        // before day 0, and the time is added forward from the start of its day.
        std::int64_t secs = secondNumber(c) + checkSteps(per);
        std::int64_t days = floorDiv(secs, 86400);
        return Value::dateTime(checkedDate(static_cast<double>(days) + static_cast<double>(secs - days * 86400) / 86400.0, site));
    }
    }
    return Value();
}

Value dateDiffFn(CallArgs& a)
{
    std::optional<bool> intervalNull;
    Interval iv = intervalArg(a, 0, intervalNull);
    auto c1 = dateArg(a, 1);
    auto c2 = dateArg(a, 2);
    int firstDay = firstDayArg(a, 3);
    // Called for its range check alone: the number of week boundaries between two dates does not
    // depend on which week is numbered 1.
    firstWeekArg(a, 4);
    if (*intervalNull || !c1 || !c2) return Value();
    std::int64_t d1 = dayNumber(*c1), d2 = dayNumber(*c2);
    switch (iv) {
    // Years, quarters and months count boundaries crossed, not elapsed time: December 31 to
    // January 1 is one of each. An earlier second date gives a negative count.
    case Interval::Year: return Value::integer(c2->year - c1->year);
    case Interval::Quarter:
        return Value::integer((c2->year * 4 + (c2->month - 1) / 3) - (c1->year * 4 + (c1->month - 1) / 3));
    case Interval::Month: return Value::integer((c2->year * 12 + c2->month) - (c1->year * 12 + c1->month));
    case Interval::DayOfYear:
    case Interval::Day: return Value::integer(d2 - d1);
    // Counts whole spans of seven days, cut toward zero: 13 days give 1 and 6 days give 0.
    case Interval::Weekday: return Value::integer((d2 - d1) / 7);
    case Interval::Week: {
        // Moves both dates back to the start of their weeks, so Saturday to the following Sunday
        // counts as 1 when weeks begin on Sunday.
        std::int64_t s1 = d1 - (weekdayFrom(d1, firstDay) - 1), s2 = d2 - (weekdayFrom(d2, firstDay) - 1);
        return Value::integer((s2 - s1) / 7);
    }
    // Numbers the clock hours and subtracts, so 1:59 to 2:01 is one hour. Minutes work the same
    // way.
    case Interval::Hour: return Value::integer(floorDiv(secondNumber(*c2), 3600) - floorDiv(secondNumber(*c1), 3600));
    case Interval::Minute: return Value::integer(floorDiv(secondNumber(*c2), 60) - floorDiv(secondNumber(*c1), 60));
    case Interval::Second: return Value::integer(secondNumber(*c2) - secondNumber(*c1));
    }
    return Value();
}

Value datePartFn(CallArgs& a)
{
    std::optional<bool> intervalNull;
    Interval iv = intervalArg(a, 0, intervalNull);
    auto c = dateArg(a, 1);
    int firstDay = firstDayArg(a, 2);
    int firstWeek = firstWeekArg(a, 3);
    if (*intervalNull || !c) return Value();
    switch (iv) {
    case Interval::Year: return Value::integer(c->year);
    case Interval::Quarter: return Value::integer((c->month - 1) / 3 + 1);
    case Interval::Month: return Value::integer(c->month);
    // Adding 1 makes January 1 day 1 of the year.
    case Interval::DayOfYear: return Value::integer(dayNumber(*c) - daysFromCivil(c->year, 1, 1) + 1);
    case Interval::Day: return Value::integer(c->day);
    case Interval::Weekday: return Value::integer(weekdayFrom(dayNumber(*c), firstDay));
    case Interval::Week: return Value::integer(weekOfYear(*c, firstDay, firstWeek));
    case Interval::Hour: return Value::integer(c->hour);
    case Interval::Minute: return Value::integer(c->minute);
    case Interval::Second: return Value::integer(c->second);
    }
    return Value();
}

} // namespace

// Three functions take no arguments and read the clock at each call. The optional arguments of the
// last four select the week rules, and the implementations supply defaults when they are absent.
void addDateFunctions(std::vector<Function>& t)
{
    using S = StaticType;
    t.push_back({"Date", 0, 0, S::Date, dateFn});
    t.push_back({"Time", 0, 0, S::Date, timeFn});
    t.push_back({"Now", 0, 0, S::Date, nowFn});
    t.push_back({"Year", 1, 1, S::Number, partFn<&CivilDateTime::year>});
    t.push_back({"Month", 1, 1, S::Number, partFn<&CivilDateTime::month>});
    t.push_back({"Day", 1, 1, S::Number, partFn<&CivilDateTime::day>});
    t.push_back({"Hour", 1, 1, S::Number, partFn<&CivilDateTime::hour>});
    t.push_back({"Minute", 1, 1, S::Number, partFn<&CivilDateTime::minute>});
    t.push_back({"Second", 1, 1, S::Number, partFn<&CivilDateTime::second>});
    t.push_back({"Weekday", 1, 2, S::Number, weekdayFn});
    t.push_back({"DateSerial", 3, 3, S::Date, dateSerialFn});
    t.push_back({"DateAdd", 3, 3, S::Date, dateAddFn});
    t.push_back({"DateDiff", 3, 5, S::Number, dateDiffFn});
    t.push_back({"DatePart", 2, 4, S::Number, datePartFn});
}

} // namespace orvane::engine::expr
