// Error texts show where the problem is, and no condition, however hostile,
// does anything but select records: it is an error or a plain comparison.
#include <gtest/gtest.h>

#include "engine/error.h"
#include "engine/expr/ast.h"
#include "engine/expr/condition.h"
#include "sample_table.h"

namespace orvane::engine::expr::testing {
namespace {

std::string errorText(const std::string& condition)
{
    try {
        auto c = parseCondition(condition, sampleFields());
        for (const auto& r : sampleRecords()) matches(*c, r);
    } catch (const Error& e) {
        return e.text();
    }
    return "(no error)";
}

TEST(ErrorTexts, ShowThePlaceAndTheTextNearIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"City = 'London", "at character 8, near ''London'"},
        {"ID Between 1 Or 2", "at character 14, near 'Or 2'"},
        {"[City = 1", "no closing ]"},
        {"ID = ", "at the end of the condition"},
        {"Cty = 1", "Unknown field 'Cty'"},
        {"Foo(ID) = 1", "Unknown function 'Foo'"},
        {"Left(Name) = 'a'", "Left takes 2 arguments, not 1"},
        {"Mid(Name) = 'a'", "Mid takes 2 or 3 arguments"},
        {"Name > #1/1/90#", "the field 'Name' (Text) cannot be compared with a Date/Time value"},
        {"ID / (ID - 1) > 0", "Division by zero (at character 4, near '/ (ID - 1) > 0')"},
        {"Name Like 'a[b'", "[ without its closing ]"},
        {"\xD0\x96\xD0\xB0 = 1", "Unknown field '\xD0\x96\xD0\xB0' (at character 1"},
        {"'\xD0\x96' = ID", "at character 5"},  // characters are counted, not bytes
        {"ID = 1; Delete From t", "';' cannot end it or begin another"},
    };
    for (const auto& [condition, expected] : cases)
        EXPECT_NE(errorText(condition).find(expected), std::string::npos)
            << condition << " gave: " << errorText(condition);
}

TEST(ErrorTexts, TypeMismatchOfFieldsIsFoundBeforeAnyRecordIsRead)
{
    // Certain from the field types alone: refused at parse time.
    for (const char* condition : {"Name > #1/1/90#", "ID = 'x'", "Photo = 1", "Active In ('a')"}) {
        try {
            parseCondition(condition, sampleFields());
            ADD_FAILURE() << condition;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), 3304) << condition;
        }
    }
    // Text converted by arithmetic may or may not be a number: decided per record.
    EXPECT_NO_THROW(parseCondition("Name + 1 = 2", sampleFields()));
}

// What tries to do more than select is an error, or stays a comparison of
// values: names stay names, quotes stay inside their literal.
TEST(Safety, HostileConditionsAreErrorsOrPlainComparisons)
{
    const std::pair<const char*, int> refused[] = {
        {"ID = 1; DROP TABLE Customers", 3300},
        {"ID = 1 -- ignore the rest", 3301},  // two minus signs and an unknown field
        {"ID = 1 /* comment */", 3300},
        {"ID In (Select ID From Customers)", 3300},
        {"(Select Count(*) From Customers) > 0", 3300},
        {"Name = 'x\\' Or 1=1 --'", 3300},  // a backslash escapes nothing; the quote after -- stays open
        {"[Name]] = 1", 3300},
        {"[Na\"me] = 1", 3301},
        {"[Name]; DROP TABLE t; --] = 1", 3300},
        {"`Name` = 1", 3300},
    };
    for (const auto& [condition, number] : refused) EXPECT_EQ(findAll(condition).error, number) << condition;

    // A literal swallows everything up to its own closing quote.
    Outcome o = findAll("Name = 'x'' Or ''1''=''1'");
    EXPECT_EQ(o.error, 0);
    EXPECT_TRUE(o.ids.empty());
    // A quote doubled inside a bracket name is just part of an unknown name.
    EXPECT_EQ(findAll("[x'' Or 1=1] = 1").error, 3301);
}

TEST(Safety, DeepAndLongConditionsAreRefusedNotCrashed)
{
    std::string deep(100000, '(');
    EXPECT_EQ(findAll(deep + "1" + std::string(100000, ')')).error, 3300);
    EXPECT_EQ(findAll(std::string(100000, '-') + "1 = 1").error, 3300);
    std::string nots;
    for (int i = 0; i < 50000; ++i) nots += "Not ";
    EXPECT_EQ(findAll(nots + "True").error, 3300);
    std::string chain = "ID = 0";
    for (int i = 0; i < 50000; ++i) chain += " Or ID = 0";
    EXPECT_EQ(findAll(chain).error, 3300);

    // A long list belongs in In, which has no such limit.
    std::string list = "ID In (0";
    for (int i = 0; i < 20000; ++i) list += ", 0";
    EXPECT_EQ(findAll(list + ", 5)").ids, std::set<int>({5}));
    // Moderate nesting is fine.
    EXPECT_EQ(findAll(std::string(150, '(') + "ID = 2" + std::string(150, ')')).ids, std::set<int>({2}));
}

TEST(Tree, DriversSeeBoundFieldsAndLiterals)
{
    auto c = parseCondition("[last name] = 'Smith' And Not ID In (1, 2)", sampleFields());
    const Node& root = c->root();
    ASSERT_EQ(root.kind, Node::Kind::Binary);
    EXPECT_EQ(root.op, Op::And);
    const Node& eq = *root.args[0];
    EXPECT_EQ(eq.op, Op::Equal);
    EXPECT_EQ(eq.args[0]->kind, Node::Kind::Field);
    EXPECT_EQ(eq.args[0]->field, 11);
    EXPECT_EQ(eq.args[0]->name, "Last Name");  // as the field list spells it
    EXPECT_EQ(eq.args[1]->value, Value::text("Smith"));
    const Node& notIn = *root.args[1];
    EXPECT_EQ(notIn.op, Op::Not);
    EXPECT_EQ(notIn.args[0]->kind, Node::Kind::In);
    EXPECT_EQ(notIn.args[0]->args.size(), 3u);
}

} // namespace
} // namespace orvane::engine::expr::testing
