// Name rules, the index field text and conversion of values to field types.
#include <gtest/gtest.h>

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
