// The grammar, table-driven (grammar_rows.cpp): each condition finds exactly
// its records, each bad condition gives its own error number.
#include <gtest/gtest.h>

#include "grammar_rows.h"
#include "sample_table.h"

namespace orvane::engine::expr::testing {
namespace {

TEST(Grammar, ConditionsFindTheRightRecords)
{
    for (const auto& row : matchRows()) {
        Outcome o = findAll(row.condition);
        EXPECT_EQ(o.error, 0) << row.condition;
        EXPECT_EQ(o.ids, row.ids) << row.condition;
    }
}

TEST(Grammar, BadConditionsGiveTheirOwnErrorNumbers)
{
    for (const auto& row : errorRows()) {
        Outcome o = findAll(row.condition);
        EXPECT_EQ(o.error, row.error) << row.condition;
    }
}

} // namespace
} // namespace orvane::engine::expr::testing
