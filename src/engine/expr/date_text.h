// Dates and times as users type them in conditions: between # in a literal,
// and as text given to CDate, IsDate and the date functions.
//
// Accepted (month before day, as the program's users write dates):
//   12/31/1993   12-31-1993   12.31.1993   12/31/93 (00-29: 2000s, 30-99: 1900s)
//   1993-12-31   1993/12/31
//   31-Dec-1993  31 December 1993  Dec 31, 1993  December 31 1993
// optionally followed by a time, or a time alone (on day 0, 1899-12-30):
//   13:45   13:45:30   1:45 PM   1:45:30 am   1 PM
#pragma once

#include <string_view>

#include "engine/value.h"

namespace orvane::engine::expr {

// False when the text is no date or time, or names a day that does not exist.
bool parseDateText(std::string_view text, DateTime& out);

// The serial of a two-digit year as users mean it.
int windowYear(int year, int digits);

} // namespace orvane::engine::expr
