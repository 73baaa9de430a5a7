// The shared sample table of the condition tests.
#include "sample_table.h"

#include "engine/datetime.h"
#include "engine/error.h"
#include "engine/expr/condition.h"

namespace orvane::engine::expr::testing {

// The arguments fill CivilDateTime in declaration order, largest unit first. The header defaults
// the time to midnight, so date(2000, 1, 1) is the start of that day.
DateTime date(int y, int m, int d, int hh, int mm, int ss)
{
    return makeDateTime(CivilDateTime{y, m, d, hh, mm, ss});
}

// The order here is the position of each value in a record: the field index the parser gives out,
// the index into a record and the column order of the SQL tests' table all follow it. A field
// added in the middle shifts every value after it.
const std::vector<FieldDef>& sampleFields()
{
    static const std::vector<FieldDef> fields = {
        {"ID", type::Long, 4, 0},          {"Name", type::Text, 50, 0},      {"City", type::Text, 50, 0},
        {"Amount", type::Currency, 8, 0},  {"Price", type::Double, 8, 0},    {"Ratio", type::Single, 4, 0},
        {"Born", type::DateTime, 8, 0},    {"Active", type::Boolean, 1, 0},  {"Notes", type::Memo, 0, 0},
        {"Photo", type::Binary, 0, 0},     {"Order Date", type::DateTime, 8, 0}, {"Last Name", type::Text, 50, 0},
    };
    return fields;
}

// IDs run from 1 in record order, so record n sits at index n - 1. The SQL tests look records up
// that way, and the find tests take the lowest matching ID as the first match.
const std::vector<std::vector<Value>>& sampleRecords()
{
    auto t = [](const char* s) { return Value::text(s); };
    // Takes the amount already multiplied by Currency::scale, not in whole units.
    auto cur = [](std::int64_t scaled) { return Value::currency(Currency{scaled}); };
    auto dt = [](DateTime d) { return Value::dateTime(d); };
    // Value() is a null, which differs from the empty text that record 5 has as its Name.
    static const std::vector<std::vector<Value>> records = {
        {Value::integer(1), t("O'Brien"), t("London"), cur(199900), Value::real(0.1), Value::single(1.1f),
         dt(date(1993, 12, 31)), Value::boolean(true), t("say \"hi\""), Value::bytes({1, 2}),
         dt(date(1993, 12, 31, 13, 45)), t("Smith")},
        {Value::integer(2), t("\xC3\x89mile"), t("paris"), cur(1), Value::real(2.5), Value::single(0.5f),
         dt(date(1960, 2, 29)), Value::boolean(false), Value(), Value(), dt(date(2000, 1, 1)), t("smith")},
        {Value::integer(3), t("\xC3\x84ngel"), t("LONDON"), cur(-50000), Value(), Value(), Value(), Value(),
         t("50% off"), Value(), Value(), t("Jones")},
        {Value::integer(4), t("\xD0\x96\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0"), Value(), Value(), Value::real(1e10),
         Value::single(3.0f), dt(DateTime{0}), Value::boolean(true), t("a_b"), Value(), dt(DateTime{-1.25}), Value()},
        {Value::integer(5), t(""), t("Berlin"), cur(10000000000), Value::real(-0.5), Value::single(-2.0f),
         dt(date(2024, 2, 29)), Value::boolean(false), t("Ab"), Value(), dt(date(2024, 2, 29, 23, 59, 59)),
         t("O'Neil")},
    };
    return records;
}

// Evaluates every record without stopping at a match, so an error in a late record counts even if
// an earlier one matched.
Outcome findAll(const std::string& condition)
{
    Outcome o;
    try {
        auto c = parseCondition(condition, sampleFields());
        for (const auto& r : sampleRecords())
            if (matches(*c, r)) o.ids.insert(static_cast<int>(r[0].asInteger()));
    } catch (const Error& e) {
        o.error = e.number();
        // Matches collected before the failure are dropped, so an outcome with an error never
        // carries IDs.
        o.ids.clear();
    }
    return o;
}

Value evalOne(const std::string& expression)
{
    auto c = parseCondition(expression, sampleFields());
    return evaluate(*c, sampleRecords()[0]);
}

} // namespace orvane::engine::expr::testing
