// Calendar arithmetic for DateTime serials (days since 1899-12-30).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/value.h"

namespace orvane::engine {

struct CivilDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Days from 1899-12-30 to the given proleptic Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(std::int64_t days, int& year, int& month, int& day);

// The serial of a date and time; components must be in range.
DateTime makeDateTime(const CivilDateTime& c);
// Splits a serial into its date and time, rounding to the nearest second.
CivilDateTime splitDateTime(DateTime d);

bool validDate(int year, int month, int day);
int daysInMonth(int year, int month);

// Range the engine accepts for dates: years 100 to 9999.
constexpr int minYear = 100;
constexpr int maxYear = 9999;

} // namespace orvane::engine
