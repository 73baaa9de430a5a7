// UTF-8 encoding of one code point, and UTF-16 decoding into it, shared by
// every part that builds text from code points or UTF-16 units (code pages,
// folding, recovered and foreign text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::engine {

// Appends `c` encoded as UTF-8, exactly as given (callers that must not pass
// on surrogates or values past U+10FFFF replace them first).
inline void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends the UTF-16 text of `count` units, unit(0) to unit(count - 1), as
// UTF-8: a high and a low surrogate in turn make one character; a surrogate
// without its other half becomes U+FFFD.
template <typename UnitAt>
void appendUtf16(std::string& out, std::size_t count, UnitAt unit)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
            const std::uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
}

} // namespace orvane::engine
