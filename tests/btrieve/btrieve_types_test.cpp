// The decoding of each Btrieve type's stored bytes into engine values, for
// the forms the dictionary test's record does not hold: signs, sizes and
// the values that mean no value.
#include <gtest/gtest.h>

#include "engine/btrieve/btrieve_types.h"
#include "engine/btrieve/code_page.h"
#include "engine/value_text.h"

using namespace orvane::engine;
namespace bt = orvane::engine::btrieve;

namespace {

struct Case {
    const char* what;
    int btype;
    std::vector<std::uint8_t> bytes;
    int decimals;
    int engineType;
    const char* text;  // the value's text form; "" for null
};

TEST(BtrieveTypes, StoredBytesToValues)
{
    const Case cases[] = {
        {"1-byte INTEGER", bt::btype::Integer, {0xFF}, 0, type::Integer, "-1"},
        {"8-byte INTEGER", bt::btype::Integer, {0, 0, 0, 0, 0, 0, 0, 0x80}, 0, type::BigInt, "-9223372036854775808"},
        {"8-byte AUTOINCREMENT", bt::btype::AutoInc, {1, 0, 0, 0, 0, 0, 0x20, 0}, 0, type::BigInt, "9007199254740993"},
        {"4-byte UNSIGNED", bt::btype::Unsigned, {0xFF, 0xFF, 0xFF, 0xFF}, 0, type::BigInt, "4294967295"},
        {"8-byte UNSIGNED past INT64_MAX", bt::btype::Unsigned, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0,
         type::Decimal, "18446744073709551615"},
        {"2-byte AUTOINCREMENT", bt::btype::AutoInc, {0x39, 0x30}, 0, type::Integer, "12345"},
        // 8-byte BFLOAT: 56 mantissa bits, the shortest digits that read back to them.
        {"8-byte BFLOAT", bt::btype::BFloat, {0, 0, 0, 0, 0, 0, 0xA0, 0x83}, 0, type::Text, "-5"},
        {"8-byte BFLOAT 0.1", bt::btype::BFloat, {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}, 0, type::Text, "0.1"},
        {"8-byte BFLOAT pi", bt::btype::BFloat, {0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0x49, 0x82}, 0, type::Text,
         "3.1415926535897932"},
        {"8-byte BFLOAT no double holds", bt::btype::BFloat, {4, 0, 0, 0, 0, 0, 0, 0xB6}, 0, type::Text,
         "9007199254740993"},
        // A shortest decimal that lies a thousandth short of halfway to the next number.
        {"8-byte BFLOAT near halfway", bt::btype::BFloat, {0x4B, 0x86, 0xEB, 0x53, 0x46, 0x46, 0xE1, 0x5D}, 0,
         type::Text, "-2.561074673136059e-11"},
        {"8-byte BFLOAT smallest", bt::btype::BFloat, {0, 0, 0, 0, 0, 0, 0, 1}, 0, type::Text, "2.9387358770557188e-39"},
        {"8-byte BFLOAT largest", bt::btype::BFloat, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}, 0, type::Text,
         "1.7014118346046923e+38"},
        {"4-byte BFLOAT", bt::btype::BFloat, {0, 0, 0x20, 0x81}, 0, type::Double, "1.25"},
        {"BFLOAT zero", bt::btype::BFloat, {0x12, 0x34, 0x56, 0}, 0, type::Double, "0"},
        {"DATE of zeros", bt::btype::Date, {0, 0, 0, 0}, 0, type::DateTime, ""},
        {"TIMESTAMP of zeros", bt::btype::Timestamp, {0, 0, 0, 0, 0, 0, 0, 0}, 0, type::DateTime, ""},
        {"DECIMAL positive (C)", bt::btype::Decimal, {0x12, 0x3C}, 1, type::Currency, "12.3"},
        {"DECIMAL of 21 digits", bt::btype::Decimal, {0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0x0D},
         2, type::Decimal, "-123456789012345678.9"},
        {"DECIMAL, more decimals than digits", bt::btype::Decimal,
         {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x7C}, 20, type::Text, "0.00012345678901234567"},
        {"DECIMAL of 29 digits", bt::btype::Decimal,
         {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x9C}, 3, type::Text,
         "12345678901234567890123456.789"},
        {"DECIMAL, 5 decimals", bt::btype::Decimal, {0x00, 0x12, 0x34, 0x5F}, 5, type::Double, "0.12345"},
        {"DECIMAL, bad digit", bt::btype::Decimal, {0xA1, 0x2C}, 0, type::Currency, ""},
        {"NUMERIC positive {", bt::btype::Numeric, {'1', '2', '{'}, 0, type::Currency, "120"},
        {"NUMERICSTS", bt::btype::NumericSts, {'0', '4', '2', '-'}, 1, type::Currency, "-4.2"},
        {"NUMERICSA negative", bt::btype::NumericSa, {'1', 'r'}, 0, type::Currency, "-12"},
        {"LOGICAL 2 bytes", bt::btype::Logical, {0, 1}, 0, type::Boolean, "1"},
        {"BIT 3", bt::btype::Bit, {0x08}, 3, type::Boolean, "1"},
        {"LVAR", bt::btype::LVar, {1, 2, 3}, 0, type::Binary, "0x010203"},
        {"odd INTEGER size", bt::btype::Integer, {1, 2, 3}, 0, type::Binary, "0x010203"},
        {"ZSTRING without its NUL", bt::btype::ZString, {'a', 'b', 'c'}, 0, type::Text, "abc"},
        {"STRING in code page 437", bt::btype::String, {'n', 0x84, ' ', ' '}, 0, type::Text, "n\xC3\xA4"},
    };
    const auto& cp = bt::CodePage::get(437);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bt::Column col = bt::makeColumn("F", c.btype, 0, static_cast<std::uint32_t>(c.bytes.size()), c.decimals, false);
        EXPECT_EQ(col.def.type, c.engineType);
        Value v;
        bt::decodeColumn(col, c.bytes.data(), c.bytes.size(), cp, v);
        if (*c.text == 0) EXPECT_TRUE(v.isNull()) << toText(v);
        else EXPECT_EQ(toText(v), c.text);
    }
}

TEST(BtrieveTypes, TimestampIsTenMillionthsSinceYearOne)
{
    // 2000-01-01 00:00:00 is 63082281600 seconds after 0001-01-01.
    const std::uint64_t ticks = 63082281600ull * 10000000ull;
    std::vector<std::uint8_t> b(8);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(ticks >> (8 * i));
    bt::Column col = bt::makeColumn("T", bt::btype::Timestamp, 0, 8, 0, false);
    Value v;
    bt::decodeColumn(col, b.data(), b.size(), bt::CodePage::get(437), v);
    EXPECT_EQ(v.asDateTime().serial, 36526.0);  // 2000-01-01
}

} // namespace
