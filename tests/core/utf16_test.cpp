// UTF-16 text as UTF-8, as the repair of UTF-16 databases and Access text
// decode it: pairs make one character, halves of pairs that stand alone
// become U+FFFD and never end or swallow the text around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/utf8.h"

using orvane::engine::appendUtf16;

TEST(Utf16, PairsJoinAndLoneHalvesBecomeReplacementCharacters)
{
    struct Case {
        std::vector<std::uint16_t> units;
        std::string utf8;
    } cases[] = {
        {{}, ""},
        {{'A', 0xE9, 0x65E5}, "A\xC3\xA9\xE6\x97\xA5"},            // one, two and three bytes
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},                     // a pair: one character
        {{0xD83D, 'x'}, "\xEF\xBF\xBDx"},                           // a high half without its low one
        {{'x', 0xDE00}, "x\xEF\xBF\xBD"},                           // a low half alone
        {{0xD83D}, "\xEF\xBF\xBD"},                                 // a high half at the end
        {{0xDE00, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"}, // low, then a whole pair
    };
    for (const auto& c : cases) {
        std::string out = "<";
        appendUtf16(out, c.units.size(), [&](std::size_t i) { return c.units[i]; });
        EXPECT_EQ(out, "<" + c.utf8) << c.units.size() << " units";
    }
}
