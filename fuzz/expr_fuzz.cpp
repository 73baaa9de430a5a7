// libFuzzer target for the find-condition language: parses the input as a
// condition over a table of every field type, translates it into an SQL
// prefilter and evaluates it on records that hold ordinary values, extremes
// and nulls. An engine Error is the expected answer to bad input; anything
// else (a crash, a sanitizer report, another exception, a hang) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "engine/expr/condition.h"
#include "engine/expr/sql_filter.h"

using namespace orvane::engine;

namespace {

const std::vector<FieldDef>& fields()
{
    static const std::vector<FieldDef> f = {
        {"ID", type::Long, 4, 0},         {"Name", type::Text, 50, 0},    {"Amount", type::Currency, 8, 0},
        {"Price", type::Double, 8, 0},    {"Ratio", type::Single, 4, 0},  {"Born", type::DateTime, 8, 0},
        {"Active", type::Boolean, 1, 0},  {"Notes", type::Memo, 0, 0},    {"Photo", type::Binary, 0, 0},
        {"Order Date", type::DateTime, 8, 0},
    };
    return f;
}

const std::vector<std::vector<Value>>& records()
{
    static const std::vector<std::vector<Value>> r = {
        {Value::integer(1), Value::text("O'Brien"), Value::currency(Currency{199900}), Value::real(0.1),
         Value::single(1.1f), Value::dateTime(DateTime{34334}), Value::boolean(true), Value::text("50% [off] *"),
         Value::bytes({1, 2, 3}), Value::dateTime(DateTime{34334.57})},
        {Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()},
        {Value::integer(std::numeric_limits<std::int64_t>::min()), Value::text("\xD0\x96\xC3\xA9\xFF"),
         Value::currency(Currency{std::numeric_limits<std::int64_t>::max()}), Value::real(-1e308),
         Value::single(-3.4e38f), Value::dateTime(DateTime{-657434}), Value::boolean(false), Value::text(""),
         Value::bytes({}), Value::dateTime(DateTime{2958465.99999})},
    };
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    volatile int found = 0;
    try {
        auto condition = expr::parseCondition(text, fields());
        expr::SqlFilter filter = expr::translateToSql(*condition, [](int field) {
            expr::ColumnStorage s;
            s.sql = "\"" + fields()[static_cast<std::size_t>(field)].name + "\"";
            s.dates = field == 5 ? expr::ColumnStorage::Dates::Serial : expr::ColumnStorage::Dates::IsoText;
            return s;
        });
        found = found + static_cast<int>(filter.params.size() + filter.where.size());
        for (const auto& record : records()) {
            try {
                Value v = expr::evaluate(*condition, record);
                found = found + static_cast<int>(v.kind());
                if (expr::matches(*condition, record)) found = found + 1;
            } catch (const Error&) {
                // evaluation errors (division by zero, ...) are answers too
            }
        }
    } catch (const Error&) {
    }
    return 0;
}
