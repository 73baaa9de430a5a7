// Text forms of values: printing and parsing agree, and bad text is refused.
#include <gtest/gtest.h>

#include "engine/error.h"
#include "engine/value_text.h"

using namespace orvane::engine;

// Each row pairs a value with the exact text toText must give. Currency is built from a count of
// ten-thousandths, so 15000 prints as 1.5 and 30000 as plain 3, with trailing zeros dropped.
// INT64_MIN is there because its magnitude does not fit in a signed 64-bit integer: code that
// negates first and then divides would overflow on that row.
TEST(ValueText, PrintsEachKind)
{
    struct Case {
        Value v;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value::boolean(true), "1"},
        {Value::boolean(false), "0"},
        {Value::integer(-32768), "-32768"},
        {Value::currency({15000}), "1.5"},
        {Value::currency({-2500}), "-0.25"},
        {Value::currency({30000}), "3"},
        {Value::currency({INT64_MIN}), "-922337203685477.5808"},
        {Value::single(0.1f), "0.1"},
        {Value::real(0.1), "0.1"},
        {Value::real(1e300), "1e+300"},
        // Positional from 1e-6 to below 1e21, scientific outside.
        {Value::real(100000), "100000"},
        {Value::real(-2.5e15), "-2500000000000000"},
        {Value::real(1e20), "100000000000000000000"},
        {Value::real(1.2345678901234568e20), "123456789012345680000"},
        {Value::real(1e21), "1e+21"},
        {Value::real(0.000001), "0.000001"},
        {Value::real(-1.25e-6), "-0.00000125"},
        {Value::real(1e-7), "1e-07"},
        {Value::real(1.5e-7), "1.5e-07"},
        {Value::single(1e10f), "10000000000"},
        {Value::single(3e-7f), "3e-07"},
        {Value::text("O'Brien"), "O'Brien"},
        {Value::bytes({0x00, 0xAB, 0x7f}), "0x00ab7f"},
    };
    // The Single rows need digits chosen at float precision: widened to double first, 0.1f would
    // print as about 0.10000000149.
    for (const auto& c : cases) EXPECT_EQ(toText(c.v), c.text);
}

// One DateTime is reused throughout, so every parse is an ASSERT: after a refused text the next
// check would otherwise look at an earlier result.
TEST(ValueText, DatesRoundTrip)
{
    DateTime d;
    ASSERT_TRUE(parseDateTime("1993-12-31", d));
    EXPECT_EQ(dateTimeText(d), "1993-12-31");
    ASSERT_TRUE(parseDateTime("1993-12-31 13:45:07", d));
    EXPECT_EQ(dateTimeText(d), "1993-12-31 13:45:07");
    ASSERT_TRUE(parseDateTime("12/31/1993 13:45", d));
    EXPECT_EQ(dateTimeText(d), "1993-12-31 13:45:00");
    // Day 0 of the serial count, which is why the serial can be compared exactly with 0.0.
    ASSERT_TRUE(parseDateTime("1899-12-30", d));
    EXPECT_EQ(d.serial, 0.0);
    // A date before day 0 has a negative serial while its time still runs forward from midnight,
    // so the day has to be found by rounding down, not toward zero.
    ASSERT_TRUE(parseDateTime("1800-01-01 06:00:00", d));
    EXPECT_EQ(dateTimeText(d), "1800-01-01 06:00:00");
    // The last entry is a good date with one character too many: the whole text has to be used up,
    // not just a valid start.
    for (const char* bad : {"1993-02-30", "1993-13-01", "1993-12-31 24:00", "yesterday", "1993-12-31x"})
        EXPECT_FALSE(parseDateTime(bad, d)) << bad;
}

TEST(ValueText, ParsesWhatItPrints)
{
    struct Case {
        const char* text;
        int type;
    } cases[] = {{"1", 1}, {"0", 1}, {"255", 2}, {"-7", 4}, {"1.5", 5}, {"-922337203685477.5808", 5},
                 {"0.1", 6}, {"1e+300", 7}, {"2001-02-03 04:05:06", 8}, {"0x00ab", 11}, {"abc", 10}};
    // Only the text is compared here, and "1" would look the same from a Boolean or an integer;
    // the asBoolean calls below check the kind as well.
    for (const auto& c : cases) EXPECT_EQ(toText(parseText(c.text, c.type)), c.text) << c.text;
    EXPECT_TRUE(parseText("yes", 1).asBoolean());
    EXPECT_FALSE(parseText("False", 1).asBoolean());
    // Empty text depends on the type asked for: Null for type 4, but a real, empty text for type
    // 10.
    EXPECT_TRUE(parseText("", 4).isNull());
    EXPECT_EQ(parseText("", 10).asText(), "");
}

// The rows also fix which error is given. A fifth decimal or an odd count of hex digits is a
// TypeConversion, while 1e39, beyond the largest float, is a NumericOverflow. Currency differs:
// 922337203685478 is past its range, yet gives TypeConversion.
TEST(ValueText, RefusesBadText)
{
    struct Case {
        const char* text;
        int type;
        ErrorCode code;
    } cases[] = {
        {"maybe", 1, ErrorCode::TypeConversion},     {"12abc", 4, ErrorCode::TypeConversion},
        {"1.00001", 5, ErrorCode::TypeConversion},   {"922337203685478", 5, ErrorCode::TypeConversion},
        {"1e999", 7, ErrorCode::NumericOverflow},     {"1e39", 6, ErrorCode::NumericOverflow},
        {"0xabc", 11, ErrorCode::TypeConversion},     {"0xzz", 11, ErrorCode::TypeConversion},
        {"99999999999999999999", 4, ErrorCode::NumericOverflow},
    };
    for (const auto& c : cases) {
        try {
            parseText(c.text, c.type);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.text << ": " << e.text();
        }
    }
}
