// The grammar, table-driven: each row a condition over the sample table and
// the records it must find, or the error number it must give.
#include <gtest/gtest.h>

#include "sample_table.h"

namespace orvane::engine::expr::testing {
namespace {

struct Row {
    const char* condition;
    std::set<int> ids;
    int error = 0;
};

const std::set<int> all = {1, 2, 3, 4, 5};
const std::set<int> none = {};

const Row matchRows[] = {
    // names, quotes and case
    {"City = 'London'", {1, 3}},
    {"[City] = \"london\"", {1, 3}},
    {"city='LONDON'", {1, 3}},
    {"[Last Name] = 'SMITH'", {1, 2}},
    {"Name = 'O''Brien'", {1}},
    {"Notes = \"say \"\"hi\"\"\"", {1}},
    {"Name = '\xC3\xA4ngel'", {3}},                                    // Ä folds to ä
    {"UCase(Name) = '\xD0\x96\xD0\x90\xD0\x9D\xD0\x9D\xD0\x90'", {4}},  // Cyrillic
    // comparisons and Null
    {"City <> 'London'", {2, 5}},
    {"City > 'M'", {2}},
    {"City Is Null", {4}},
    {"City Is Not Null", {1, 2, 3, 5}},
    {"Not City = 'London'", {2, 5}},
    {"City = Null", none},
    {"Null = Null", none},
    {"Not (City = Null)", none},
    {"Null Or ID = 1", {1}},
    {"Null And ID = 1", none},
    {"Not Null", none},
    {"True", all},
    {"False", none},
    {"Null", none},
    {"1", all},
    {"0", none},
    // logic
    {"ID > 2 And ID < 5", {3, 4}},
    {"ID = 1 Or ID = 5", {1, 5}},
    {"ID = 1 Xor Active", {4}},
    {"ID = 1 Eqv Active", {1, 2, 5}},
    {"Active Imp ID = 1", {1, 2, 5}},
    {"Active", {1, 4}},
    {"Not Active", {2, 5}},
    {"Active = True", {1, 4}},
    {"Active = -1", {1, 4}},
    {"Active = 1", none},
    {"ID = 1 And (City = 'London' Or City = 'Paris')", {1}},
    {"ID * 2 > 5 And Not ID = 5", {3, 4}},
    // Between and In
    {"ID Between 2 And 4", {2, 3, 4}},
    {"ID Not Between 2 And 4", {1, 5}},
    {"ID Between 4 And 2", none},
    {"ID Between 1 + 1 And 4 And City Is Not Null", {2, 3}},
    {"Born Between #1/1/1960# And #12/31/1993#", {1, 2}},
    {"ID In (1, 3, 5)", {1, 3, 5}},
    {"ID Not In (1, 3)", {2, 4, 5}},
    {"City In ('paris', 'BERLIN')", {2, 5}},
    {"City In ('London', Null)", {1, 3}},
    {"City Not In ('London', Null)", none},
    // Like
    {"[Last Name] Like 'o*'", {5}},
    {"Notes Like '*%*'", {3}},
    {"Notes Like 'a_b'", {4}},
    {"Notes Like 'a?b'", {4}},
    {"Notes Like '50[%] *'", {3}},
    {"Notes Like '*#*'", {3}},
    {"Notes Like 'AB'", {5}},
    {"Notes Not Like 'a*'", {1, 3}},
    {"Name Like '[a-p]*'", {1}},
    {"Name Like '\xC3\xA9*'", {2}},
    {"Name Like '\xD0\xB6*'", {4}},
    {"Name Like ''", {5}},
    {"Name Like '*'", all},
    {"ID Like '#'", all},
    // exact currency and floating point
    {"Amount = 19.99", {1}},
    {"Amount > 0", {1, 2, 5}},
    {"Amount + 0.01 = 20", {1}},
    {"Amount = 0.0001", {2}},
    {"Amount * 3 = 59.97", {1}},
    {"Amount - 19.99 = 0", {1}},
    {"0.1 + 0.2 = 0.3", all},
    {"Price = 0.1", {1}},
    {"Price * 2 = 5", {2}},
    {"Price < 0", {5}},
    {"Price = 10000000000", {4}},
    {"Ratio = 1.1", {1}},
    {"Ratio = 0.5", {2}},
    // dates
    {"Born = #12/31/1993#", {1}},
    {"Born = #1993-12-31#", {1}},
    {"Born = #31-Dec-1993#", {1}},
    {"Born = #Dec 31, 1993#", {1}},
    {"Born = #2/29/60#", {2}},
    {"Born = #1899-12-30#", {4}},
    {"[Order Date] = #12/31/1993 13:45#", {1}},
    {"[Order Date] = #12/31/1993 1:45 PM#", {1}},
    {"[Order Date] < #12/29/1899#", {4}},
    {"[Order Date] > #2/29/2024 23:59#", {5}},
    {"Born = 0", {4}},
    {"Born > 40000", {5}},
    {"Born + 1 = #1/1/1994#", {1}},
    {"[Order Date] - Born > 0.5", {1, 2, 5}},
    {"Year(Born) = 1993", {1}},
    {"Month(Born) = 2", {2, 5}},
    {"Date() > #1/1/2020#", all},
    {"Now >= Date", all},
    // arithmetic and precedence
    {"ID Mod 2 = 0", {2, 4}},
    {"ID \\ 2 = 1", {2, 3}},
    {"2 ^ ID = 8", {3}},
    {"-ID = -1", {1}},
    {"-2 ^ 2 = -4", all},
    {"2 ^ -1 = 0.5", all},
    {"2 ^ 3 ^ 2 = 64", all},
    {"ID = 2 + 3 * 4 - 13", {1}},
    {"ID = (2 + 3) * 4 - 19", {1}},
    {"ID + 1 Mod 2 = ID + 1", all},
    {"7 \\ 2 * 2 = 1", all},  // * binds tighter than integer division
    {"Name & City = \"O'BrienLondon\"", {1}},
    {"City & Null = 'Berlin'", {5}},
    {"ID & '' = '1'", {1}},
    {"Name + City = 'O''BrienLondon'", {1}},
    {"1 + 2 & 3 = '33'", all},
    // functions in conditions
    {"Len(Name) = 5", {2, 3, 4}},
    {"Left([Last Name], 1) = 's'", {1, 2}},
    {"Nz(City, 'none') = 'none'", {4}},
    {"IIf(IsNull(City), 'x', City) = 'x'", {4}},
    {"Nz(Amount) = 0", {4}},
    {"Photo Is Not Null", {1}},
    {"InStr(Notes, 'HI') > 0", {1}},
    {"left(name, 1) = 'o'", {1}},
};

const Row errorRows[] = {
    {"City = 'London", {}, 3300},
    {"[City = 1", {}, 3300},
    {"ID =", {}, 3300},
    {"= 1", {}, 3300},
    {"ID = 1 And", {}, 3300},
    {"Not", {}, 3300},
    {"ID = 1 Not", {}, 3300},
    {"Is Null", {}, 3300},
    {"ID Between 1", {}, 3300},
    {"ID Between 1 Or 2", {}, 3300},
    {"City Is 5", {}, 3300},
    {"ID Is Not 5", {}, 3300},
    {"(ID = 1", {}, 3300},
    {"ID = 1)", {}, 3300},
    {"", {}, 3300},
    {"   ", {}, 3300},
    {"ID In ()", {}, 3300},
    {"ID In 1", {}, 3300},
    {"ID ! 1", {}, 3300},
    {"12abc = 1", {}, 3300},
    {"1e = 1", {}, 3300},
    {"#13/45/1990# = Born", {}, 3300},
    {"Born = #12/31/1993", {}, 3300},
    {"Name Like '[a-'", {}, 3300},
    {"Name Like '[z-a]'", {}, 3300},
    {"Cty = 1", {}, 3301},
    {"[No Such] = 1", {}, 3301},
    {"Foo(ID) = 1", {}, 3302},
    {"Left(Name) = 'a'", {}, 3303},
    {"Len() = 0", {}, 3303},
    {"IIf(ID = 1, 2) = 2", {}, 3303},
    {"Name > #1/1/90#", {}, 3304},
    {"ID = 'x'", {}, 3304},
    {"Born = 'x'", {}, 3304},
    {"Active = 'yes'", {}, 3304},
    {"Photo = 1", {}, 3304},
    {"City In (1, 2)", {}, 3304},
    {"Name Between 1 And 2", {}, 3304},
    {"Name + 1 = 2", {}, 3304},  // found while evaluating: 'O''Brien' is no number
    {"City", {}, 3304},          // 'London' is neither True nor False
    {"ID / 0 = 1", {}, 3305},
    {"ID \\ 0 = 1", {}, 3305},
    {"ID Mod 0 = 1", {}, 3305},
    {"0 ^ -1 = 1", {}, 3305},
    {"ID * 9223372036854775807 > 0", {}, 3306},
    {"Amount * 1000000000 > 0", {}, 3306},
    {"CInt(ID * 10000) > 0", {}, 3306},
    {"1e999 > 0", {}, 3306},
    {"Born + 1e9 > 0", {}, 3306},
    {"Mid(Name, 0) = ''", {}, 3307},
    {"Sqr(-ID) > 0", {}, 3307},
    {"DateAdd('x', 1, Born) > 0", {}, 3307},
    {"Space(-1) = ''", {}, 3307},
};

TEST(Grammar, ConditionsFindTheRightRecords)
{
    for (const auto& row : matchRows) {
        Outcome o = findAll(row.condition);
        EXPECT_EQ(o.error, 0) << row.condition;
        EXPECT_EQ(o.ids, row.ids) << row.condition;
    }
}

TEST(Grammar, BadConditionsGiveTheirOwnErrorNumbers)
{
    for (const auto& row : errorRows) {
        Outcome o = findAll(row.condition);
        EXPECT_EQ(o.error, row.error) << row.condition;
    }
}

} // namespace
} // namespace orvane::engine::expr::testing
