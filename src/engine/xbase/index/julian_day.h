// Julian day numbers, the form in which xBase index files keep dates, and
// the DTOS() text ("19991231") the key expressions and .ntx keys use.
#pragma once

#include <string>
#include <string_view>

namespace orvane::engine::xbase::index {

// 2440588 for 1970-01-01, 2415019 for 1899-12-30.
double julianDay(int year, int month, int day);
// 0 for blank text or text that is not a date.
double julianDayOfDtos(std::string_view dtos);
// Eight blanks for day 0 (no date) and for days outside the years 0 to 9999.
std::string dtosOfJulianDay(double day);

} // namespace orvane::engine::xbase::index
