// The standard contract table and its find conditions.
#include "contract_table.h"

#include "engine/datetime.h"

namespace conformance {

DateTime day(int year, int month, int dayOfMonth)
{
    return DateTime{static_cast<double>(daysFromCivil(year, month, dayOfMonth))};
}

const std::vector<FieldDef>& contractFields()
{
    static const std::vector<FieldDef> fields = {
        {"ID", type::Long, 0, 0},       {"Name", type::Text, 20, 0},   {"City", type::Text, 20, 0},
        {"Amount", type::Double, 0, 0}, {"Born", type::DateTime, 0, 0}, {"Active", type::Boolean, 0, 0},
        {"Notes", type::Memo, 0, 0},
    };
    return fields;
}

const std::vector<std::vector<Value>>& contractRecords()
{
    auto t = [](const char* s) { return Value::text(s); };
    auto d = [](int y, int m, int dd) { return Value::dateTime(day(y, m, dd)); };
    static const std::vector<std::vector<Value>> records = {
        {Value::integer(1), t("Smith"), t("London"), Value::real(19.99), d(1960, 2, 29), Value::boolean(true),
         t("first note")},
        {Value::integer(2), t("smithers"), t("Paris"), Value(), d(1985, 7, 14), Value::boolean(false), t("50% off")},
        {Value::integer(3), t("O'Brien"), t("LONDON"), Value::real(250.5), Value(), Value::boolean(true), t("a#b")},
        {Value::integer(4), t("Zo\xC3\xAB"), t("Berlin"), Value::real(-3), d(2000, 1, 1), Value::boolean(false),
         t("plain")},
        {Value::integer(5), t("Adams"), t("Rome"), Value::real(0), d(2024, 2, 29), Value::boolean(true), t("ab")},
    };
    return records;
}

// Each condition is answered the same whether a driver narrows it in SQL
// first or evaluates it on every record: text comparisons without regard to
// case (also outside ASCII), Like's * ? # and [ ], nulls, dates.
const std::vector<FindCase>& contractFinds()
{
    static const std::vector<FindCase> finds = {
        {"City = 'london'", {1, 3}},
        {"[City] = \"LONDON\"", {1, 3}},
        {"City <> 'London'", {2, 4, 5}},
        {"Name = 'O''Brien'", {3}},
        {"Name = 'ZO\xC3\x8B'", {4}},
        {"Name > 'P'", {1, 2, 4}},
        {"City = 'Madrid'", {}},
        {"Amount > 19.99", {3}},
        {"Amount >= 0 And Amount < 20", {1, 5}},
        {"Amount Is Null", {2}},
        {"Amount Is Not Null", {1, 3, 4, 5}},
        {"Amount = Null", {}},
        {"Born Is Null", {3}},
        {"Name Like 'smith*'", {1, 2}},
        {"Name Like '?dams'", {5}},
        {"Name Like 'Zo?'", {4}},
        {"Notes Like '*#*'", {2}},
        {"Notes Like 'a[#]b'", {3}},
        {"Notes Like '50[%] *'", {2}},
        {"Notes Not Like 'a*'", {1, 2, 4}},
        {"ID Between 2 And 4", {2, 3, 4}},
        {"ID Not Between 2 And 4", {1, 5}},
        {"ID In (1, 3, 5)", {1, 3, 5}},
        {"ID Not In (1, 3)", {2, 4, 5}},
        {"City In ('paris', 'ROME')", {2, 5}},
        {"Active", {1, 3, 5}},
        {"Not Active", {2, 4}},
        {"Active = True", {1, 3, 5}},
        {"Active And City = 'London'", {1, 3}},
        {"ID = 1 Or ID = 5", {1, 5}},
        {"Not (City = 'London' Or City = 'Paris')", {4, 5}},
        {"Born = #2/29/1960#", {1}},
        {"Born > #1/1/2000#", {5}},
        {"Born Between #1/1/1980# And #12/31/2000#", {2, 4}},
        {"Born < #1/1/1980# Or Born Is Null", {1, 3}},
    };
    return finds;
}

SampleTable contractSample()
{
    SampleTable s;
    s.name = contractTableName;
    s.records = contractRecords();
    s.orderField = "ID";
    s.finds = contractFinds();
    return s;
}

} // namespace conformance
