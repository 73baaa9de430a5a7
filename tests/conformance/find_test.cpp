// Find over every driver: each condition of the fixture's table finds
// exactly its records, whether the driver narrows it in SQL first or
// evaluates every record; the position rules of a find with and without a
// match; and a bad condition is refused before anything moves.
#include "engine/expr/condition.h"
#include "engine/value_rules.h"
#include "engine/value_text.h"
#include "suite_support.h"

namespace conformance {
namespace {

using Find = Contract;

// The position (1-based, row-set order) of the current record.
int position(RowSet& r, const std::vector<std::string>& marks)
{
    auto mark = r.bookmark();
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i] == mark) return static_cast<int>(i) + 1;
    return 0;
}

TEST_P(Find, EveryConditionFindsExactlyItsRecords)
{
    ASSERT_FALSE(table.finds.empty());
    auto r = rows();
    std::vector<std::string> marks, order;
    int orderField = field(*r, table.orderField);
    for (r->moveFirst(); !r->atEnd(); r->moveNext()) {
        marks.push_back(r->bookmark());
        order.push_back(toText(r->value(orderField)));
    }
    for (const auto& c : table.finds) {
        SCOPED_TRACE(c.condition);
        // Every match, each the first after the one before: also checks that
        // the condition combines with And inside parentheses.
        std::set<int> found;
        r->moveLast();
        std::string condition = c.condition;
        for (std::size_t guard = 0; guard <= marks.size(); ++guard) {
            r->findFirst(condition);
            if (r->noMatch()) break;
            int at = position(*r, marks);
            ASSERT_GT(at, 0);
            ASSERT_TRUE(found.insert(at).second) << "found twice: record " << at;
            condition = "(" + c.condition + ") And [" + table.orderField + "] > " + order[static_cast<std::size_t>(at - 1)];
        }
        EXPECT_EQ(found, c.matches);
        // The plain evaluator over the written-down records agrees, so the
        // table itself is right and a driver that narrows in SQL first
        // answers as one that evaluates every record.
        auto parsed = expr::parseCondition(c.condition, r->fields());
        std::set<int> evaluated;
        for (std::size_t i = 0; i < table.records.size(); ++i) {
            std::vector<Value> record;
            for (std::size_t f = 0; f < table.records[i].size(); ++f)
                record.push_back(coerceToField(table.records[i][f], r->fields()[f]));
            if (expr::matches(*parsed, record)) evaluated.insert(static_cast<int>(i) + 1);
        }
        EXPECT_EQ(evaluated, c.matches) << "the plain evaluator";
    }
}

TEST_P(Find, FindsTheFirstOfTheRowSetAndKeepsThePositionWithoutAMatch)
{
    auto r = rows();
    std::vector<std::string> marks;
    for (r->moveFirst(); !r->atEnd(); r->moveNext()) marks.push_back(r->bookmark());
    ASSERT_GE(marks.size(), 2u);
    const FindCase* everyRecord = nullptr;
    const FindCase* none = nullptr;
    for (const auto& c : table.finds) {
        if (c.matches.size() == marks.size() && !everyRecord) everyRecord = &c;
        if (c.matches.empty() && !none) none = &c;
    }
    ASSERT_TRUE(none) << "the fixture's finds need a condition without a match";

    // From the last record, the first match of the whole row set.
    r->moveLast();
    std::string cond = everyRecord ? everyRecord->condition : "[" + table.orderField + "] Is Not Null";
    r->findFirst(cond);
    EXPECT_FALSE(r->noMatch());
    EXPECT_EQ(position(*r, marks), 1);

    r->moveLast();
    r->findFirst(none->condition);
    EXPECT_TRUE(r->noMatch());
    ASSERT_TRUE(r->hasCurrent());
    EXPECT_EQ(r->bookmark(), marks.back());
    r->findFirst(cond);  // a match clears the flag
    EXPECT_FALSE(r->noMatch());

    // Past the end, a find without a match leaves the row set past the end.
    r->moveLast();
    r->moveNext();
    r->findFirst(none->condition);
    EXPECT_TRUE(r->noMatch());
    EXPECT_TRUE(r->atEnd());
}

TEST_P(Find, BadConditionsAreRefusedAndNothingMoves)
{
    auto r = rows();
    r->moveLast();
    std::string mark = r->bookmark();
    const std::vector<std::pair<std::string, ErrorCode>> bad = {
        {"NoSuchField = 1", ErrorCode::ExprUnknownField},
        {"[" + table.orderField + "] = ", ErrorCode::ExprSyntax},
        {"[" + table.orderField + "] = 1; DROP TABLE x", ErrorCode::ExprSyntax},
    };
    for (const auto& [condition, code] : bad) {
        EXPECT_EQ(codeOf([&] { r->findFirst(condition); }), code) << condition;
        EXPECT_EQ(r->bookmark(), mark) << condition;
    }
    EXPECT_EQ(walk(*rows()).size(), table.records.size());
}

CONFORMANCE_SUITE(Find, [](const Capabilities&) { return true; });

} // namespace
} // namespace conformance
