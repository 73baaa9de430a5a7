// Format: named and custom number, date and text formats.
#include <gtest/gtest.h>

#include "sample_table.h"

namespace orvane::engine::expr::testing {
namespace {

// Each row is a whole expression, so the format text passes through the expression parser before
// Format sees it. Sections are split by semicolons into positive, negative and zero. A negative
// section supplies its own sign, so -5 under '0;(0)' gives (5); when that section is empty the
// first one is used with a minus, so '0;;"zero"' gives -5.
TEST(Format, NumberFormats)
{
    // Rounding comes after scaling and can change the shape of the result. A comma after the last
    // digit divides by a thousand: 1234567 becomes 1234.567 and prints as 1,235. With '0.0E+0',
    // 99999 is 9.9999 times ten to the fourth, which rounds up to 10.0 and so has to move to
    // 1.0E+5. A value that rounds to zero loses its minus sign.
    const std::pair<const char*, const char*> cases[] = {
        {"Format(1234.5, '#,##0.00')", "1,234.50"},
        {"Format(1234567.891, '#,##0')", "1,234,568"},
        {"Format(0.5, '0%')", "50%"},
        {"Format(5, '000')", "005"},
        {"Format(5, '#')", "5"},
        {"Format(0, '#')", ""},
        {"Format(0.5, '#.##')", ".5"},
        {"Format(0.5, '0.00')", "0.50"},
        {"Format(2.5, '0')", "3"},  // ties away from zero
        {"Format(-2.5, '0')", "-3"},
        {"Format(-0.001, '0.00')", "0.00"},
        {"Format(-5, '0;(0)')", "(5)"},
        {"Format(0, '0;-0;\"zero\"')", "zero"},
        {"Format(-5, '0;;\"zero\"')", "-5"},
        {"Format(5551234567, '(000) 000-0000')", "(555) 123-4567"},
        {"Format(1234567, '#,##0,')", "1,235"},
        {"Format(12345, '0.00E+00')", "1.23E+04"},
        {"Format(0.00012, '0.0E-00')", "1.2E-04"},
        {"Format(99999, '0.0E+0')", "1.0E+5"},
        {"Format(5, '\\$0 \"USD\"')", "$5 USD"},
        {"Format(1234.5678, 'Fixed')", "1234.57"},
        {"Format(1234.5, 'Standard')", "1,234.50"},
        {"Format(1234.5, 'Currency')", "$1,234.50"},
        {"Format(-1234.5, 'currency')", "($1,234.50)"},
        {"Format(0.125, 'Percent')", "12.50%"},
        {"Format(12345, 'Scientific')", "1.23E+04"},
        {"Format(CDbl(1) / 3, 'General Number')", "0.333333333333333"},
        {"Format(1, 'Yes/No')", "Yes"},
        {"Format(0, 'True/False')", "False"},
        {"Format(0, 'On/Off')", "Off"},
        {"Format(Amount, '0.000')", "19.990"},
        {"Format(1.5)", "1.5"},
        {"Format('12.5', '0.00')", "12.50"},
        {"Format(1e20, '0')", "100000000000000000000"},
    };
    for (const auto& [expression, expected] : cases) {
        Value v = evalOne(expression);
        // Format has to return Text even where the result looks like a number, and asText below
        // relies on that kind.
        ASSERT_EQ(v.kind(), Value::Kind::Text) << expression;
        EXPECT_EQ(v.asText(), expected) << expression;
    }
}

// The letter m is a month or minutes depending on its neighbours: after hours or before seconds it
// means minutes, so 'mm:ss' at 13:05:09 gives 05:09, while in 'yyyy-mm-dd' it is the month. In
// text formats @ places are filled from the right and padded with blanks, ! fills them from the
// left, and text longer than the places is kept whole.
TEST(Format, DateAndTextFormats)
{
    // The format decides how the value is read: 34334 under 'yyyy' is taken as a date serial, a
    // date under '0.00' as its serial number, and text that looks like a date is converted first.
    // Text that fits no number, such as 'plain' under '0.00', comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Format(#12/31/1993#, 'Long Date')", "Friday, December 31, 1993"},
        {"Format(#12/31/1993#, 'Medium Date')", "31-Dec-93"},
        {"Format(#12/31/1993#, 'Short Date')", "12/31/1993"},
        {"Format(#13:45:30#, 'Long Time')", "1:45:30 PM"},
        {"Format(#13:45:30#, 'Medium Time')", "01:45 PM"},
        {"Format(#13:45:30#, 'Short Time')", "13:45"},
        {"Format(#12/31/1993 13:45#, 'General Date')", "12/31/1993 1:45:00 PM"},
        {"Format(#12/31/1993#)", "12/31/1993"},
        {"Format(#12/31/1993#, 'yyyy-mm-dd')", "1993-12-31"},
        {"Format(#1/2/1993#, 'd/m/yy')", "2/1/93"},
        {"Format(#12/31/1993#, 'dddd d mmmm')", "Friday 31 December"},
        {"Format(#12/31/1993#, 'ddd mmm')", "Fri Dec"},
        {"Format(#13:05:09#, 'hh:mm:ss')", "13:05:09"},
        {"Format(#13:05:09#, 'h:nn AM/PM')", "1:05 PM"},
        {"Format(#13:05:09#, 'h:mm a/p')", "1:05 p"},
        {"Format(#00:05:09#, 'h:mm AMPM')", "12:05 AM"},
        {"Format(#13:05:09#, 'mm:ss')", "05:09"},  // minutes before seconds
        {"Format(#12/31/1993#, 'q')", "4"},
        {"Format(#12/31/1993#, 'y')", "365"},
        {"Format(#12/31/1993#, 'w')", "6"},
        {"Format(#12/31/1993#, '\"Year\" yyyy')", "Year 1993"},
        {"Format(#12/31/1993#, '\\d\\a\\y d')", "day 31"},
        {"Format(#12/31/1993#, 'ddddd')", "12/31/1993"},
        {"Format(#12/28/1899 18:00#, 'yyyy-mm-dd hh:nn')", "1899-12-28 18:00"},
        {"Format(34334, 'yyyy')", "1993"},
        {"Format(#12/31/1993#, '0.00')", "34334.00"},
        {"Format('12/31/1993', 'yyyy')", "1993"},
        {"Format('hello', '>')", "HELLO"},
        {"Format('HeLLo', '<')", "hello"},
        {"Format('abc', '@@@@@')", "  abc"},
        {"Format('abc', '!@@@@@')", "abc  "},
        {"Format('5551234', '@@@-@@@@')", "555-1234"},
        {"Format('abcdef', '@@@')", "abcdef"},
        {"Format('', '@;\"empty\"')", "empty"},
        {"Format('plain', '0.00')", "plain"},
        {"Format(Null, '0;0;0;\"none\"')", "none"},
    };
    for (const auto& [expression, expected] : cases) {
        Value v = evalOne(expression);
        ASSERT_EQ(v.kind(), Value::Kind::Text) << expression;
        EXPECT_EQ(v.asText(), expected) << expression;
    }
    // Null becomes text only through a fourth section, as in the last row above. Without one it
    // stays Null, which the loop's check for Text would reject, so these two stand apart.
    EXPECT_TRUE(evalOne("Format(Null)").isNull());
    EXPECT_TRUE(evalOne("Format(Null, '0.00')").isNull());
}

} // namespace
} // namespace orvane::engine::expr::testing
