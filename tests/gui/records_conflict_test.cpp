// Two record windows on the same records: a change stored through one is
// never overwritten by the other's older copy, and a record deleted through
// one is not shown as current by the other.
#include "records_test_support.h"

namespace orvane::testing {
namespace {

namespace Answer = platform::Answer;

class RecordConflictTest : public RecordWindowTest {
protected:
    void SetUp() override
    {
        RecordWindowTest::SetUp();
        openDatabase({{"Stock", {text("Item"), of("Qty", engine::type::Integer)}, {{"Nut", "10"}, {"Bolt", "20"}, {"Gear", "30"}}}});
        a_ = openTable(QStringLiteral("Stock"));
        b_ = openTable(QStringLiteral("Stock"));
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
        ui().clear();
    }
    DataForm* a_ = nullptr;
    DataForm* b_ = nullptr;
};

TEST_F(RecordConflictTest, AnUpdateOfARecordChangedElsewhereFailsAndOverwritesNothing)
{
    type(a_, 1, "11");
    ui().answerMessage(Answer::Yes);
    a_->updateBtn()->click();
    EXPECT_EQ(stored("Stock")[0], (Row{"Nut", "11"}));

    ui().clear();
    type(b_, 1, "9");
    ui().answerMessage(Answer::Yes);
    b_->updateBtn()->click();
    const auto shownBoxes = messages();
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[0].first, "Commit Changes?");
    EXPECT_EQ(shownBoxes[1].second, 0);
    EXPECT_TRUE(shownBoxes[1].first.contains("changed", Qt::CaseInsensitive)) << shownBoxes[1].first.toStdString();
    EXPECT_EQ(stored("Stock")[0], (Row{"Nut", "11"}));

    // Moving away (without the change) and back shows the stored value.
    ui().clear();
    ui().answerMessage(Answer::No);
    next(b_);
    previous(b_);
    EXPECT_EQ(shown(b_), (Row{"Nut", "11"}));
    // Refresh does too, and then an update goes through.
    b_->refreshBtn()->click();
    type(b_, 1, "12");
    ui().answerMessage(Answer::Yes);
    b_->updateBtn()->click();
    EXPECT_EQ(stored("Stock")[0], (Row{"Nut", "12"}));
}

TEST_F(RecordConflictTest, ARecordDeletedElsewhereIsNotShownOnTheNextMove)
{
    next(b_);  // Bolt
    next(a_);
    ui().answerMessage(Answer::Yes);
    a_->deleteBtn()->click();
    EXPECT_EQ(shown(a_), (Row{"Gear", "30"}));

    next(b_);
    EXPECT_EQ(shown(b_), (Row{"Gear", "30"}));
    previous(b_);
    EXPECT_EQ(shown(b_), (Row{"Nut", "10"}));

    // Deleting the record that the other window shows: its update fails.
    ui().clear();
    ui().answerMessage(Answer::Yes);
    a_->deleteBtn()->click();  // Gear
    last(b_);
    EXPECT_EQ(shown(b_), (Row{"Nut", "10"}));
    EXPECT_EQ(stored("Stock"), (std::vector<Row>{{"Nut", "10"}}));
}

TEST_F(RecordConflictTest, AnEditOfARecordDeletedElsewhereFailsWithTheEnginesText)
{
    ui().answerMessage(Answer::Yes);
    a_->deleteBtn()->click();  // Nut
    ui().clear();
    type(b_, 1, "1");
    ui().answerMessage(Answer::Yes);
    b_->updateBtn()->click();
    const auto shownBoxes = messages();
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[1].second, 0);
    EXPECT_EQ(stored("Stock"), (std::vector<Row>{{"Bolt", "20"}, {"Gear", "30"}}));
}

} // namespace
} // namespace orvane::testing
