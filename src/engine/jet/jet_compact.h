// Compact of an Access file: a new native database with every user table,
// field, index, primary key, counter and record of the source, text in
// UTF-8. The source is only read; a failed compact leaves no target behind.
#pragma once

#include <string>

#include "engine/driver.h"

namespace orvane::engine::jet {

// The locale of every compacted database.
constexpr const char* compactLocale = ";LANGID=0x0809;CP=1252;COUNTRY=0";

void compactToNative(const OpenRequest& source, const std::string& target);

} // namespace orvane::engine::jet
