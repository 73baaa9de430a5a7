// Case folding: the documented letters fold, nothing folds into or out of
// ASCII (the SQL path relies on that to match NOCASE), and the upper and
// lower mappings are each other's inverse.
#include <gtest/gtest.h>

#include "engine/expr/text_fold.h"

namespace orvane::engine::expr {
namespace {

TEST(TextFold, OnlyTheDocumentedLettersFoldAndAsciiStaysApart)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        char32_t lower = foldCase(c), upper = upperCase(c);
        ASSERT_EQ(lower < 0x80, c < 0x80) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(upper < 0x80, c < 0x80) << std::hex << static_cast<unsigned>(c);
        if (lower != c) {
            ASSERT_EQ(upperCase(lower), c) << std::hex << static_cast<unsigned>(c);
            bool documented = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE) || (c >= 0x100 && c <= 0x17F) ||
                              (c >= 0x400 && c <= 0x52F);
            ASSERT_TRUE(documented) << std::hex << static_cast<unsigned>(c);
        }
        if (upper != c) {
            ASSERT_EQ(foldCase(upper), c) << std::hex << static_cast<unsigned>(c);
        }
    }
    // Letters without a single partner stay as they are.
    for (char32_t c : {0x130u, 0x131u, 0x138u, 0x149u, 0x17Fu, 0xDFu, 0xD7u, 0xF7u}) {
        EXPECT_EQ(foldCase(c), c);
        EXPECT_EQ(upperCase(c), c);
    }
    EXPECT_EQ(foldCase(0x178), 0xFFu);   // Ÿ ÿ
    EXPECT_EQ(foldCase(0x401), 0x451u);  // Ё ё
    EXPECT_EQ(foldCase(0x4C0), 0x4CFu);  // Ӏ ӏ
    EXPECT_EQ(foldCase(0x391), 0x391u);  // Greek is not folded
}

TEST(TextFold, ComparisonAndBrokenUtf8)
{
    EXPECT_EQ(compareFolded("\xC3\x89" "COLE", "\xC3\xA9" "cole"), 0);
    EXPECT_LT(compareFolded("abc", "ABD"), 0);
    EXPECT_GT(compareFolded("abc", "AB"), 0);
    EXPECT_GT(compareFolded("\xC3\xA9", "z"), 0);  // code point order
    // Bytes that are no UTF-8 stay distinct and sort after every character.
    EXPECT_NE(compareFolded("\xC3", "\xC3\xA3"), 0);
    EXPECT_GT(compareFolded("\xFF", "\xF4\x8F\xBF\xBF"), 0);
    EXPECT_EQ(characterCount("\xD0\x96\xC3"), 2u);
    EXPECT_EQ(toUpperText("\xC3\xA9\xFF" "a"), "\xC3\x89\xFF" "A");  // a broken byte is kept as it was
    EXPECT_EQ(toLowerText("\xED\xA0\x80"), "\xED\xA0\x80");  // an encoded surrogate is three broken bytes
}

} // namespace
} // namespace orvane::engine::expr
