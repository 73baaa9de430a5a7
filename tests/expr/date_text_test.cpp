// Dates and times as users type them, in literals and in text.
#include <gtest/gtest.h>

#include "engine/expr/date_text.h"
#include "engine/value_text.h"
#include "sample_table.h"

namespace orvane::engine::expr::testing {
namespace {

// The month comes first unless the year leads or the month is a name. Two-digit years split
// between 29 and 30: 1/1/29 is 2029 and 1/1/30 is 1930, while a three-digit year such as 100 is
// taken as written. A time without a date falls on day 0, so 13:45 is 825 minutes out of 1440,
// about 0.573.
TEST(DateText, AcceptedForms)
{
    const std::pair<const char*, DateTime> cases[] = {
        {"12/31/1993", date(1993, 12, 31)},
        {"12-31-1993", date(1993, 12, 31)},
        {"12.31.1993", date(1993, 12, 31)},
        {" 1/2/2000 ", date(2000, 1, 2)},
        {"12/31/93", date(1993, 12, 31)},
        {"1/1/29", date(2029, 1, 1)},
        {"1/1/30", date(1930, 1, 1)},
        {"1993-12-31", date(1993, 12, 31)},
        {"1993/12/31", date(1993, 12, 31)},
        {"31-Dec-1993", date(1993, 12, 31)},
        {"31 December 1993", date(1993, 12, 31)},
        {"Dec 31, 1993", date(1993, 12, 31)},
        {"december 31 1993", date(1993, 12, 31)},
        {"Sept 1, 2000", date(2000, 9, 1)},
        {"2/29/2000", date(2000, 2, 29)},
        {"12/31/1993 13:45", date(1993, 12, 31, 13, 45)},
        {"12/31/1993 1:45:30 pm", date(1993, 12, 31, 13, 45, 30)},
        {"1993-12-31 00:00:01", date(1993, 12, 31, 0, 0, 1)},
        {"13:45", DateTime{(13 * 60 + 45) / 1440.0}},
        {"12:00 AM", DateTime{0}},
        {"12 PM", DateTime{0.5}},
        {"1/1/100", date(100, 1, 1)},
        {"12/31/9999 23:59:59", date(9999, 12, 31, 23, 59, 59)},
    };
    for (const auto& [text, expected] : cases) {
        DateTime d;
        ASSERT_TRUE(parseDateText(text, d)) << text;
        // The tolerance is about 0.09 milliseconds: wide enough for rounding in large serials, yet
        // far below one second, which is about 1.2e-5 of a day.
        EXPECT_NEAR(d.serial, expected.serial, 1e-9) << text << " read as " << dateTimeText(d);
    }
}

// Several rows are near neighbours of accepted forms: 2/29/1900 fails because 1900 was no leap
// year, and 1/1/0050 fails although 1/1/100 is read.
TEST(DateText, RefusedForms)
{
    const char* cases[] = {"",          "13/1/2000",  "2/30/2000",  "2/29/1900", "1/1/10000", "1/1/99999",
                           "12/31",     "1993",       "1:2",        "25:00",     "12:60",     "13 PM",
                           "1//2/2000", "1/2-2000",   "Foo 1, 2000", "1/2/2000:10", "12/31/1993 1:45 XM",
                           "1:45:30:10", "1/1/0050", "now", "1/2/2000/3"};
    for (const char* text : cases) {
        DateTime d;
        EXPECT_FALSE(parseDateText(text, d)) << text << " read as " << dateTimeText(d);
    }
}

} // namespace
} // namespace orvane::engine::expr::testing
