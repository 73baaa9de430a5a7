// Rules for the names of tables, fields and indexes, shared by the drivers.
#pragma once

#include <string>
#include <string_view>

#include "engine/driver_description.h"

namespace orvane::engine {

constexpr int maxNameLength = 64;
constexpr int maxFieldsPerTable = 255;
constexpr int maxFieldsPerIndex = 10;
constexpr int maxIndexesPerTable = 32;
constexpr int maxTextSize = 255;

// Throws Error(InvalidName) unless the name has 1 to 64 characters, none of
// . ! ` [ ], no leading space and no control characters. `what` names the
// object in the message ("table", "field", "index").
void checkName(std::string_view name, std::string_view what);
// The same by a driver's rule for that kind of name (driver_description.h).
void checkName(std::string_view name, std::string_view what, const NameRule& rule);

// Case-insensitive comparison of names (ASCII letters fold; other bytes of
// UTF-8 compare as they are).
bool sameName(std::string_view a, std::string_view b);
bool nameLess(std::string_view a, std::string_view b);
std::string upperAscii(std::string_view s);

} // namespace orvane::engine
