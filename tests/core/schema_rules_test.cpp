// Name rules, the index field text and conversion of values to field types.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/error.h"
#include "engine/index_spec.h"
#include "engine/names.h"
#include "engine/value_rules.h"
#include "engine/value_text.h"

using namespace orvane::engine;

namespace {

ErrorCode codeOf(auto&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.code();
    }
    return ErrorCode::None;
}

} // namespace

TEST(Names, AcceptsAndRefuses)
{
    for (const char* ok : {"A", "Order Details", "naïve", "x-y_z 1", "Ünïcødé"})
        EXPECT_EQ(codeOf([&] { checkName(ok, "table"); }), ErrorCode::None) << ok;
    std::string longest(64, 'n'), tooLong(65, 'n');
    EXPECT_EQ(codeOf([&] { checkName(longest, "field"); }), ErrorCode::None);
    for (std::string bad : {std::string(), tooLong, std::string(" lead"), std::string("a.b"), std::string("a!b"),
                            std::string("a`b"), std::string("a[b"), std::string("a]b"), std::string("tab\there")})
        EXPECT_EQ(codeOf([&] { checkName(bad, "field"); }), ErrorCode::InvalidName) << bad;
    EXPECT_TRUE(sameName("City", "CITY"));
    EXPECT_TRUE(nameLess("apple", "Banana"));
}

TEST(IndexSpec, ParsesEveryForm)
{
    for (const char* text : {"+[Last Name];-[Date]", "+Last Name;-Date", "Last Name;-Date", " + Last Name ; - Date ;"}) {
        auto f = parseIndexFields(text);
        ASSERT_EQ(f.size(), 2u) << text;
        EXPECT_EQ(f[0], (IndexField{"Last Name", false})) << text;
        EXPECT_EQ(f[1], (IndexField{"Date", true})) << text;
    }
    auto semi = parseIndexFields("+[a;b]");
    ASSERT_EQ(semi.size(), 1u);
    EXPECT_EQ(semi[0].name, "a;b");
    for (const char* bad : {"", "  ", "+[Name", "+;-x", "+[a]b"})
        EXPECT_EQ(codeOf([&] { parseIndexFields(bad); }), ErrorCode::InvalidArgument) << bad;
    IndexDef d{"i", parseIndexFields("Name;-Date"), false, false};
    EXPECT_EQ(d.fieldText(), "+Name;-Date");
}

TEST(ValueRules, ConvertsAndChecksRanges)
{
    FieldDef byte{"B", type::Byte, 1, 0}, integer{"I", type::Integer, 2, 0}, text5{"T", type::Text, 5, 0},
        cur{"C", type::Currency, 8, 0}, flag{"F", type::Boolean, 1, 0}, when{"D", type::DateTime, 8, 0},
        bin{"X", type::Binary, 0, 0};
    EXPECT_EQ(coerceToField(Value::text("255"), byte).asInteger(), 255);
    EXPECT_EQ(coerceToField(Value::real(12.0), integer).asInteger(), 12);
    EXPECT_EQ(coerceToField(Value::text("1.25"), cur).asCurrency().scaled, 12500);
    EXPECT_EQ(coerceToField(Value::integer(3), cur).asCurrency().scaled, 30000);
    EXPECT_TRUE(coerceToField(Value::text("yes"), flag).asBoolean());
    EXPECT_EQ(coerceToField(Value::text("héllo"), text5).asText(), "héllo");  // five characters, six bytes
    EXPECT_TRUE(coerceToField(Value(), integer).isNull());

    struct Bad {
        Value v;
        const FieldDef& f;
        ErrorCode code;
    } bad[] = {
        {Value::integer(256), byte, ErrorCode::NumericOverflow},
        {Value::integer(-1), byte, ErrorCode::NumericOverflow},
        {Value::text("40000"), integer, ErrorCode::NumericOverflow},
        {Value::real(1.5), integer, ErrorCode::TypeConversion},
        {Value::text("12abc"), integer, ErrorCode::TypeConversion},
        {Value::text("toolong"), text5, ErrorCode::TextTooLong},
        {Value::text("soon"), when, ErrorCode::TypeConversion},
        {Value::text("abc"), bin, ErrorCode::TypeConversion},
        {Value::bytes({1}), text5, ErrorCode::TypeConversion},
    };
    for (const auto& b : bad)
        EXPECT_EQ(codeOf([&] { coerceToField(b.v, b.f); }), b.code) << toText(b.v) << " into " << b.f.name;
}

// Whole-number texts: the plain digits an import brings, and the forms
// beside them (spaces, a sign, a fraction, more digits than 18), each with
// its value or its error.
TEST(ValueRules, WholeNumberTextsGiveTheirValueOrTheirError)
{
    FieldDef byte{"B", type::Byte, 1, 0}, lng{"L", type::Long, 4, 0}, big{"G", type::BigInt, 8, 0};
    struct Case {
        const char* text;
        const FieldDef& f;
        std::int64_t value;
        ErrorCode code;  // ErrorCode::None: the value is stored
    } cases[] = {
        {"007", byte, 7, ErrorCode::None},
        {"-0", byte, 0, ErrorCode::None},
        {"255", byte, 255, ErrorCode::None},
        {"256", byte, 0, ErrorCode::NumericOverflow},
        {"-1", byte, 0, ErrorCode::NumericOverflow},
        {"-2147483648", lng, -2147483648LL, ErrorCode::None},
        {"2147483648", lng, 0, ErrorCode::NumericOverflow},
        {" 12 ", lng, 12, ErrorCode::None},
        {"+12", lng, 12, ErrorCode::None},
        {"12.0", lng, 12, ErrorCode::None},
        {"-", lng, 0, ErrorCode::TypeConversion},
        {"1-2", lng, 0, ErrorCode::TypeConversion},
        {"999999999999999999", big, 999999999999999999LL, ErrorCode::None},
        {"-9223372036854775808", big, std::numeric_limits<std::int64_t>::min(), ErrorCode::None},
        {"9223372036854775808", big, 0, ErrorCode::NumericOverflow},
    };
    for (const auto& c : cases) {
        if (c.code != ErrorCode::None) {
            EXPECT_EQ(codeOf([&] { coerceTextToField(c.text, c.f); }), c.code) << c.text << " into " << c.f.name;
            EXPECT_EQ(codeOf([&] { coerceToField(Value::text(c.text), c.f); }), c.code) << c.text;
            continue;
        }
        EXPECT_EQ(coerceTextToField(c.text, c.f).asInteger(), c.value) << c.text << " into " << c.f.name;
        EXPECT_EQ(coerceToField(Value::text(c.text), c.f).asInteger(), c.value) << c.text;
    }
}

TEST(ValueRules, DecimalsKeepEveryDigitAndFitTheirField)
{
    FieldDef wide{"W", type::Decimal, 28, 0, 4}, whole{"N", type::Decimal, 18, 0, 0}, small{"S", type::Decimal, 5, 0, 2};
    struct Case {
        Value v;
        const FieldDef& f;
        const char* stored;
    } cases[] = {
        {Value::text("123456789012345678901234.5678"), wide, "123456789012345678901234.5678"},  // 28 digits
        {Value::text(" +0050.3250 "), wide, "50.325"},
        {Value::text("-0.00004"), wide, "0"},      // rounds to the scale, and no "-0"
        {Value::text("0.00005"), wide, "0.0001"},  // half away from zero
        {Value::text("-999.99995"), wide, "-1000"},  // the carry reaches the whole digits
        {Value::text("1e3"), whole, "1000"},
        {Value::real(50.325), wide, "50.325"},
        {Value::real(1e-5), wide, "0"},
        {Value::integer(INT64_MIN), wide, "-9223372036854775808"},
        {Value::currency({-12345}), small, "-1.23"},
        {Value::boolean(true), whole, "-1"},
        {Value::text("999.994"), small, "999.99"},
    };
    for (const auto& c : cases) {
        Value got = coerceToField(c.v, c.f);
        ASSERT_EQ(got.kind(), Value::Kind::Text) << toText(c.v);
        EXPECT_EQ(got.asText(), c.stored) << toText(c.v) << " into " << c.f.name;
    }
    EXPECT_TRUE(coerceToField(Value::text("  "), wide).isNull());
    struct Bad {
        Value v;
        const FieldDef& f;
        ErrorCode code;
    } bad[] = {
        {Value::text("1000"), small, ErrorCode::NumericOverflow},      // three whole digits at most
        {Value::text("999.995"), small, ErrorCode::NumericOverflow},   // rounds up to 1000.00
        {Value::text("1234567890123456789012345"), wide, ErrorCode::NumericOverflow},
        {Value::text("12,5"), wide, ErrorCode::TypeConversion},
        {Value::text("1e"), wide, ErrorCode::TypeConversion},
        {Value::text("."), wide, ErrorCode::TypeConversion},
        {Value::real(INFINITY), wide, ErrorCode::NumericOverflow},
        {Value::dateTime({1}), wide, ErrorCode::TypeConversion},
        {Value::bytes({1}), wide, ErrorCode::TypeConversion},
    };
    for (const auto& b : bad)
        EXPECT_EQ(codeOf([&] { coerceToField(b.v, b.f); }), b.code) << toText(b.v) << " into " << b.f.name;
}

TEST(ValueRules, LargeNumbersHoldTheWhole64BitRange)
{
    FieldDef big{"L", type::BigInt, 8, 0};
    EXPECT_EQ(type::fixedSize(type::BigInt), 8);
    EXPECT_EQ(storageKind(type::BigInt), Value::Kind::Integer);
    EXPECT_EQ(coerceToField(Value::text("9223372036854775807"), big).asInteger(), INT64_MAX);
    EXPECT_EQ(coerceToField(Value::text("-9223372036854775808"), big).asInteger(), INT64_MIN);
    EXPECT_EQ(coerceToField(Value::real(4294967296.0), big).asInteger(), 4294967296);
    EXPECT_EQ(codeOf([&] { coerceToField(Value::text("9223372036854775808"), big); }), ErrorCode::NumericOverflow);
    EXPECT_EQ(codeOf([&] { coerceToField(Value::real(1.5), big); }), ErrorCode::TypeConversion);
    // A Long Integer still holds 32 bits only.
    EXPECT_EQ(codeOf([&] { coerceToField(Value::integer(4294967296), FieldDef{"I", type::Long, 4, 0}); }),
              ErrorCode::NumericOverflow);
}
