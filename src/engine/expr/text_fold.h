// UTF-8 text as the condition language sees it: characters are code points,
// and comparisons ignore case for the letters listed in foldCase().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::engine::expr {

// A byte that is not part of valid UTF-8 decodes to invalidBase + byte, so it
// compares after every real character and never folds.
constexpr char32_t invalidBase = 0x110000;

// Decodes the character at s[pos...] and advances pos past it.
char32_t decodeUtf8(std::string_view s, std::size_t& pos);
void appendUtf8(std::string& out, char32_t c);

// Lower-case form used for comparisons. Folds ASCII A-Z, Latin-1 (U+00C0 to
// U+00DE but not U+00D7), Latin Extended-A (U+0100 to U+017F, except U+0130,
// U+0131, U+0138, U+0149 and U+017F) and Cyrillic (U+0400 to U+052F). Every
// other character is its own fold; nothing folds to or from ASCII except
// ASCII itself.
char32_t foldCase(char32_t c);
char32_t upperCase(char32_t c);  // the inverse mapping of the same letters

// <0, 0, >0: the texts compared character by character after folding.
int compareFolded(std::string_view a, std::string_view b);
bool equalFolded(std::string_view a, std::string_view b);

std::string toLowerText(std::string_view s);
std::string toUpperText(std::string_view s);

// Characters (code points) of s.
std::size_t characterCount(std::string_view s);
// Byte offset of character `index` (0-based); s.size() when past the end.
std::size_t byteOffset(std::string_view s, std::size_t index);

bool isAsciiText(std::string_view s);

} // namespace orvane::engine::expr
