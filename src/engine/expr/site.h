// Where in the condition text something happened, so that every error text
// can show the user the place and the text near it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/error.h"

namespace orvane::engine::expr {

struct Site {
    std::string_view text;  // the whole condition
    std::size_t pos = 0;    // byte offset into it

    // " (at character 9, near 'And 5')" or " (at the end of the condition)".
    std::string where() const;
    // Throws Error(code, message + where()).
    [[noreturn]] void fail(ErrorCode code, const std::string& message) const;
};

} // namespace orvane::engine::expr
