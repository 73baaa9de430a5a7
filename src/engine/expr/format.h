// Format(value, format): the named formats and the custom number, date and
// text formats, in the program's fixed English (United States) conventions.
#pragma once

#include <string>
#include <string_view>

#include "engine/expr/site.h"
#include "engine/value.h"

namespace orvane::engine::expr {

// 12/31/1993, 1:45:00 PM, or both; the time alone for day 0.
std::string generalDateText(DateTime d);

// `v` may be Null (then only a fourth number section or a second text
// section gives text; the result is otherwise Null, signalled by false).
bool formatValue(const Value& v, std::string_view format, const Site& site, std::string& out);

} // namespace orvane::engine::expr
