// Compact of a database whose driver has no compact of its own: the source
// is copied into a new native database (every user table, field, index,
// primary key, counter and record, text in UTF-8). The source is only read;
// a failed compact leaves no target behind.
#pragma once

#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/settings.h"

namespace orvane::engine {

// The locale of every database that a compact by copy makes.
constexpr const char* compactLocale = ";LANGID=0x0809;CP=1252;COUNTRY=0";

// `source` is open (read-only will do); `sourceName` names it in errors.
// What the copy left out (an index that cannot be read) is added to
// `warnings`.
void compactByCopy(Database& source, const std::string& sourceName, const std::string& target, const Settings& settings,
                   std::vector<std::string>* warnings = nullptr);

} // namespace orvane::engine
