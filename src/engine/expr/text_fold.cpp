// UTF-8 decoding and the case folding of the condition language.
#include "engine/expr/text_fold.h"

#include "engine/utf8.h"

namespace orvane::engine::expr {

char32_t decodeUtf8(std::string_view s, std::size_t& pos)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra = 0;
    char32_t c = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) extra = 1, c = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0) extra = 2, c = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0) extra = 3, c = b0 & 0x07, min = 0x10000;
    else {
        ++pos;
        return invalidBase + b0;
    }
    if (pos + static_cast<std::size_t>(extra) >= s.size()) {  // cut short
        ++pos;
        return invalidBase + b0;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char b = byte(pos + static_cast<std::size_t>(i));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return invalidBase + b0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return invalidBase + b0;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return c;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c >= invalidBase)
        out += static_cast<char>(c - invalidBase);  // a byte that was no UTF-8 goes back as it was
    else
        engine::appendUtf8(out, c);
}

namespace {
bool even(char32_t c) { return c % 2 == 0; }
bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }
} // namespace

char32_t foldCase(char32_t c)
{
    if (c < 0x80) return in(c, 'A', 'Z') ? c + 32 : c;
    if (in(c, 0xC0, 0xDE)) return c == 0xD7 ? c : c + 32;
    if (in(c, 0x100, 0x12F) || in(c, 0x132, 0x137) || in(c, 0x14A, 0x177)) return even(c) ? c + 1 : c;
    if (in(c, 0x139, 0x148) || in(c, 0x179, 0x17E)) return even(c) ? c : c + 1;
    if (c == 0x178) return 0xFF;
    if (in(c, 0x400, 0x40F)) return c + 0x50;
    if (in(c, 0x410, 0x42F)) return c + 0x20;
    if (in(c, 0x460, 0x481) || in(c, 0x48A, 0x4BF) || in(c, 0x4D0, 0x52F)) return even(c) ? c + 1 : c;
    if (c == 0x4C0) return 0x4CF;
    if (in(c, 0x4C1, 0x4CE)) return even(c) ? c : c + 1;
    return c;
}

char32_t upperCase(char32_t c)
{
    if (c < 0x80) return in(c, 'a', 'z') ? c - 32 : c;
    if (in(c, 0xE0, 0xFE)) return c == 0xF7 ? c : c - 32;
    if (c == 0xFF) return 0x178;
    if (in(c, 0x101, 0x12F) || in(c, 0x133, 0x137) || in(c, 0x14B, 0x177)) return even(c) ? c : c - 1;
    if (in(c, 0x13A, 0x148) || in(c, 0x17A, 0x17E)) return even(c) ? c - 1 : c;
    if (in(c, 0x450, 0x45F)) return c - 0x50;
    if (in(c, 0x430, 0x44F)) return c - 0x20;
    if (in(c, 0x461, 0x481) || in(c, 0x48B, 0x4BF) || in(c, 0x4D1, 0x52F)) return even(c) ? c : c - 1;
    if (c == 0x4CF) return 0x4C0;
    if (in(c, 0x4C2, 0x4CE)) return even(c) ? c - 1 : c;
    return c;
}

int compareFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // ASCII fast path: most text in most tables is ASCII.
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        char32_t cx, cy;
        if (x < 0x80 && y < 0x80) {
            cx = foldCase(x), cy = foldCase(y);
            ++i, ++j;
        } else {
            cx = foldCase(decodeUtf8(a, i));
            cy = foldCase(decodeUtf8(b, j));
        }
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool equalFolded(std::string_view a, std::string_view b) { return compareFolded(a, b) == 0; }

namespace {
template <typename Map>
std::string mapText(std::string_view s, Map map)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) appendUtf8(out, map(decodeUtf8(s, i)));
    return out;
}
} // namespace

std::string toLowerText(std::string_view s) { return mapText(s, foldCase); }
std::string toUpperText(std::string_view s) { return mapText(s, upperCase); }

std::size_t characterCount(std::string_view s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) decodeUtf8(s, i);
    return n;
}

std::size_t byteOffset(std::string_view s, std::size_t index)
{
    std::size_t i = 0;
    for (std::size_t n = 0; n < index && i < s.size(); ++n) decodeUtf8(s, i);
    return i;
}

bool isAsciiText(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

} // namespace orvane::engine::expr
