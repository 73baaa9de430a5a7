// The built-in functions, table-driven: each row an expression and the value
// it must give (kind and content), evaluated over the first sample record.
#include <gtest/gtest.h>

#include "engine/error.h"
#include "engine/value_text.h"
#include "sample_table.h"

namespace orvane::engine::expr::testing {
namespace {

// Joins the kind's name to the text so that one comparison checks both. By text alone an integer 2
// and a Double 2 would look equal, as would Null and an empty text.
std::string show(const Value& v) { return std::string(kindName(v.kind())) + ":" + toText(v); }

// The expected side is a full Value, not a text, so each row also states the kind the expression
// must give.
struct Case {
    const char* expression;
    Value expected;
};

Value t(const char* s) { return Value::text(s); }
Value i(std::int64_t v) { return Value::integer(v); }
Value d(double v) { return Value::real(v); }
Value b(bool v) { return Value::boolean(v); }
// Takes ten-thousandths, not whole units: cur(12346) is 1.2346.
Value cur(std::int64_t scaled) { return Value::currency(Currency{scaled}); }
// Here m is the month and mm the minute; the time parts default to midnight.
Value dt(int y, int m, int dd, int hh = 0, int mm = 0, int ss = 0) { return Value::dateTime(date(y, m, dd, hh, mm, ss)); }

// Positions count from 1, and InStr reports them from the start of the text even when the search
// begins later: from position 4 in 'abcabc' the c is found at 6. Case is ignored unless the fourth
// argument is 0. Lengths past the end are cut to what is there, a start past the end gives empty
// text, and a Null argument makes the result Null.
TEST(Functions, TextFunctions)
{
    // The literals with \x9F are split before the e because a hex escape takes in every hex digit
    // after it and would swallow that letter.
    const Case cases[] = {
        {"Left('abcdef', 2)", t("ab")},
        {"Left('abc', 10)", t("abc")},
        {"Right('abcdef', 2)", t("ef")},
        {"Mid('abcdef', 2, 3)", t("bcd")},
        {"Mid('abcdef', 5)", t("ef")},
        {"Mid('abc', 10)", t("")},
        {"Left('\xD0\x96\xD0\xB0\xD0\xBD', 2)", t("\xD0\x96\xD0\xB0")},  // characters, not bytes
        {"Len('\xD0\x96\xD0\xB0\xD0\xBD')", i(3)},
        {"Len(12345)", i(5)},
        {"Len(Null)", Value()},
        {"InStr('abcabc', 'C')", i(3)},
        {"InStr(4, 'abcabc', 'c')", i(6)},
        {"InStr(1, 'abc', 'C', 0)", i(0)},
        {"InStr('abc', '')", i(1)},
        {"InStr(5, 'abc', 'a')", i(0)},
        {"UCase('\xC3\xA9mile')", t("\xC3\x89MILE")},
        {"LCase('\xD0\x96\xD0\x90')", t("\xD0\xB6\xD0\xB0")},
        {"UCase('stra\xC3\x9F" "e')", t("STRA\xC3\x9F" "E")},  // ß has no single upper case: kept
        {"Trim('  a b  ')", t("a b")},
        {"LTrim('  a ')", t("a ")},
        {"RTrim('  a ')", t("  a")},
        {"Space(3)", t("   ")},
        {"String(3, 'ab')", t("aaa")},
        {"String(2, 65)", t("AA")},
        {"Left(Null, 2)", Value()},
        {"Left('abc', Null)", Value()},
    };
    for (const auto& c : cases) EXPECT_EQ(show(evalOne(c.expression)), show(c.expected)) << c.expression;
}

TEST(Functions, ConversionsAndTests)
{
    // CStr prints a Double to 15 significant digits, which hides the binary error in 0.1 + 0.2.
    // Null is not treated alike everywhere: CBool passes it on, IsNumeric answers False, and IIf
    // takes it as a condition that does not hold.
    const Case cases[] = {
        {"Val('  12 34abc')", d(1234)},
        {"Val('1.5e2')", d(150)},
        {"Val('-.5')", d(-0.5)},
        {"Val('abc')", d(0)},
        {"Str(5)", t(" 5")},
        {"Str(-5)", t("-5")},
        {"CStr(1.5)", t("1.5")},
        {"CStr(True)", t("True")},
        {"CStr(#12/31/1993#)", t("12/31/1993")},
        {"CStr(#12/31/1993 13:45#)", t("12/31/1993 1:45:00 PM")},
        {"CStr(#13:45#)", t("1:45:00 PM")},
        {"CStr(CDbl(1) / 3)", t("0.333333333333333")},
        {"CStr(CDbl(0.1) + CDbl(0.2))", t("0.3")},
        {"CStr(1e20)", t("1E+20")},
        {"CStr(1.5e-7)", t("1.5E-07")},
        {"CLng(2.5)", i(2)},
        {"CLng(3.5)", i(4)},
        {"CInt(-2.5)", i(-2)},
        {"CInt('12')", i(12)},
        {"CDbl('1.5')", d(1.5)},
        {"CCur(1.23456)", cur(12346)},
        {"CCur('19.99')", cur(199900)},
        {"CCur(CDbl(19.99))", cur(199900)},
        {"CDate('12/31/1993')", dt(1993, 12, 31)},
        {"CDate(34334)", dt(1993, 12, 31)},
        {"CBool('true')", b(true)},
        {"CBool(0)", b(false)},
        {"CBool(Null)", Value()},
        {"IsNull(Null)", b(true)},
        {"IsNull(ID)", b(false)},
        {"IsNumeric('12.5')", b(true)},
        {"IsNumeric('x')", b(false)},
        {"IsNumeric(Null)", b(false)},
        {"IsDate('Dec 31, 1993')", b(true)},
        {"IsDate('13/31/1993')", b(false)},
        {"Nz(Null, 5)", i(5)},
        {"Nz(ID, 5)", i(1)},
        {"IIf(1 > 2, 'a', 'b')", t("b")},
        {"IIf(True, 1, 1 / 0)", i(1)},  // only the branch taken is evaluated
        {"IIf(Null, 1, 2)", i(2)},
    };
    for (const auto& c : cases) EXPECT_EQ(show(evalOne(c.expression)), show(c.expected)) << c.expression;
}

// A literal with a decimal point, such as 2.5, is Currency, so rows that need a Double wrap it in
// CDbl. Sums and products of Currency stay exact where four decimals can hold them: 1.5 * 1.5 is
// 22500 ten-thousandths. Division gives a Double, so Amount / 2 is 9.995 and not a Currency.
TEST(Functions, NumberFunctionsKeepExactKinds)
{
    // Int rounds down and Fix toward zero, which differ only below zero: -2.5 gives -3 and -2.
    // Round takes ties to even, unlike Format, so 2.5 gives 2 and 2.675 to two places gives 2.68.
    // Mod keeps the sign of its left operand.
    const Case cases[] = {
        {"Abs(-3)", i(3)},
        {"Abs(-2.5)", cur(25000)},
        {"Int(-2.5)", cur(-30000)},
        {"Fix(-2.5)", cur(-20000)},
        {"Int(CDbl(2.7))", d(2)},
        {"Int(#12/31/1993 13:45#)", dt(1993, 12, 31)},
        {"Sgn(-0.5)", i(-1)},
        {"Sgn(0)", i(0)},
        {"Round(2.5)", cur(20000)},
        {"Round(3.5)", cur(40000)},
        {"Round(2.675, 2)", cur(26800)},
        {"Round(CDbl(1.005), 2)", d(1)},
        {"Round(CDbl(2.345), 2)", d(2.34)},
        {"Round(17)", i(17)},
        {"Sqr(16)", d(4)},
        {"Amount + 1", cur(209900)},
        {"Amount * 2", cur(399800)},
        {"Amount / 2", d(9.995)},
        {"1.5 * 1.5", cur(22500)},
        {"0.0001 * 0.0001", d(1e-8)},  // exact currency cannot hold it: a Double, never a rounded 0
        {"7 \\ 2", i(3)},
        {"-7 Mod 3", i(-1)},
        {"5.5 \\ 2", i(3)},  // operands are rounded to even first: 6 \ 2
    };
    for (const auto& c : cases) EXPECT_EQ(show(evalOne(c.expression)), show(c.expected)) << c.expression;
}

// DateDiff counts the boundaries crossed, not the time elapsed: from 10:59 to 11:00 is one hour.
// The 'w' interval counts whole weeks instead, so December 1 to 15 gives 2. DateAdd cuts the day
// to the length of the target month, while DateSerial carries over: month 14 of 1993 is February
// 1994, and day 0 of March is the last day of February.
TEST(Functions, DateFunctions)
{
    // In DatePart the third argument is the first day of the week and the fourth the rule for week
    // 1. January 1, 2005 is a Saturday; its week from Monday has only two days in 2005, so it
    // still counts as week 53 of 2004. Under rule 3 week 1 is the first full week, which in 2001
    // starts on Sunday, January 7.
    const Case cases[] = {
        {"Year(#12/31/1993#)", i(1993)},
        {"Month('Dec 31, 1993')", i(12)},
        {"Day(Born)", i(31)},
        {"Hour(#1:45:30 PM#)", i(13)},
        {"Minute(#1:45:30 PM#)", i(45)},
        {"Second(#1:45:30 PM#)", i(30)},
        {"Weekday(#12/31/1993#)", i(6)},     // a Friday, counted from Sunday
        {"Weekday(#12/31/1993#, 2)", i(5)},  // counted from Monday
        {"Weekday(#12/28/1899#)", i(5)},     // before day 0 the serials stay linear
        {"DateSerial(1993, 14, 1)", dt(1994, 2, 1)},
        {"DateSerial(2000, 3, 0)", dt(2000, 2, 29)},
        {"DateSerial(93, 1, 1)", dt(1993, 1, 1)},
        {"DateAdd('m', 1, #1/31/2000#)", dt(2000, 2, 29)},
        {"DateAdd('yyyy', -1, #2/29/2000#)", dt(1999, 2, 28)},
        {"DateAdd('q', 1, #11/30/1999#)", dt(2000, 2, 29)},
        {"DateAdd('h', 25, #12/31/1993#)", dt(1994, 1, 1, 1)},
        {"DateAdd('ww', 1, #12/31/1993 13:45#)", dt(1994, 1, 7, 13, 45)},
        {"DateAdd('d', -1, #1/1/1900#)", dt(1899, 12, 31)},
        {"DateDiff('d', #12/31/1993#, #1/1/1994#)", i(1)},
        {"DateDiff('d', #12/31/1993 23:00#, #1/1/1994 01:00#)", i(1)},
        {"DateDiff('yyyy', #12/31/1993#, #1/1/1994#)", i(1)},
        {"DateDiff('m', #1/31/1994#, #2/1/1994#)", i(1)},
        {"DateDiff('q', #3/31/1994#, #4/1/1994#)", i(1)},
        {"DateDiff('ww', #12/25/1993#, #12/26/1993#)", i(1)},
        {"DateDiff('w', #12/1/1993#, #12/15/1993#)", i(2)},
        {"DateDiff('h', #10:59#, #11:00#)", i(1)},
        {"DateDiff('s', #10:59#, #11:00#)", i(60)},
        {"DateDiff('d', #1/2/2000#, #1/1/2000#)", i(-1)},
        {"DatePart('q', #5/1/2000#)", i(2)},
        {"DatePart('y', #12/31/2000#)", i(366)},
        {"DatePart('ww', #1/1/2000#)", i(1)},
        {"DatePart('ww', #12/29/2003#, 2, 2)", i(1)},  // the first week with four days of 2004
        {"DatePart('ww', #1/1/2005#, 2, 2)", i(53)},
        {"DatePart('ww', #1/7/2001#, 1, 3)", i(1)},
        {"DatePart('w', #12/31/1993#)", i(6)},
        {"Year(Null)", Value()},
    };
    for (const auto& c : cases) EXPECT_EQ(show(evalOne(c.expression)), show(c.expected)) << c.expression;
}

TEST(Functions, TodayAndNowAreToday)
{
    // Date() is evaluated before Now, so the clock moving on between the two cannot make Now the
    // earlier one. The difference stays under one day while both calls fall on the same date.
    Value today = evalOne("Date()");
    Value now = evalOne("Now");
    ASSERT_EQ(today.kind(), Value::Kind::DateTime);
    ASSERT_EQ(now.kind(), Value::Kind::DateTime);
    EXPECT_GE(now.asDateTime().serial, today.asDateTime().serial);
    EXPECT_LT(now.asDateTime().serial - today.asDateTime().serial, 1.0);
    // Time carries no date, only the fraction of a day, so its serial stays below 1. Like Now, it
    // is written here without parentheses.
    Value time = evalOne("Time");
    EXPECT_LT(time.asDateTime().serial, 1.0);
}

// The numbers separate three causes: 3307 for an argument outside what the function allows, 3306
// for a value or result out of range, and 3304 for a value that cannot be converted.
// CLng(3000000000) gives 3306 because it exceeds the 32-bit limit of 2147483647.
TEST(Functions, BadArgumentsAreRefusedWithTheirNumbers)
{
    const std::pair<const char*, int> cases[] = {
        {"Space(70000)", 3307},  // longer than any useful text; no huge allocation
        {"String(3, '')", 3307},
        {"String(3, 55296)", 3307},  // a surrogate is no character
        {"InStr(0, 'a', 'a')", 3307},
        {"InStr(1, 'a', 'a', 2)", 3307},
        {"Round(1.5, -1)", 3307},
        {"Weekday(Born, 8)", 3307},
        {"DatePart('ww', Born, 1, 4)", 3307},
        {"CLng(3000000000)", 3306},
        {"CCur(1e300)", 3306},
        {"CDate(1e10)", 3306},
        {"DateAdd('yyyy', 10000, Born)", 3306},
        {"DateSerial(10000, 1, 1)", 3306},
        {"CDate('soon')", 3304},
        {"Year('x')", 3304},
        {"CBool('maybe')", 3304},
        {"Len(Photo)", 3304},
    };
    for (const auto& [expression, number] : cases) {
        try {
            evalOne(expression);
            // Reached only when nothing was thrown. ADD_FAILURE records the miss without leaving
            // the test, so the remaining rows still run.
            ADD_FAILURE() << expression << " gave no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), number) << expression << ": " << e.text();
        }
    }
}

} // namespace
} // namespace orvane::engine::expr::testing
