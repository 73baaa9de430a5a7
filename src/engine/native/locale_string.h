// The locale string of a new database: ";LANGID=0x0809;CP=1252;COUNTRY=0".
#pragma once

#include <string>
#include <string_view>

namespace orvane::engine::native {

struct LocaleString {
    int langId = 0;     // Windows language identifier, 0x0000..0xFFFF
    int codePage = 0;   // 0 when not given
    int country = 0;
    std::string text;   // canonical: ";LANGID=0x0809;CP=1252;COUNTRY=0"
};

// Parses parts KEY=VALUE separated by ';' (a leading ';' is usual). LANGID is
// required (hexadecimal with 0x, or decimal); CP and COUNTRY are decimal and
// optional; keys are matched without regard to case and may appear once.
// Throws InvalidLocale naming what is wrong.
LocaleString parseLocale(std::string_view text);

} // namespace orvane::engine::native
