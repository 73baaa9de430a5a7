// The record window's scroll bar as the user sees and uses it: the thumb at
// the top while the first row is at the top, following each arrow and page
// click down to the bottom at the last row, and a dragged thumb showing
// later rows from a whole row once it is released. Clicks and drags are
// real mouse events on the bar's drawn parts.
#include "records_test_support.h"

namespace orvane::testing {
namespace {

struct ScrollCase {
    int fields;
    double dragShare;  // how far down the thumb is dragged, of its travel
};

void PrintTo(const ScrollCase& c, std::ostream* out) { *out << c.fields << " fields"; }

class RecordScrollBarTest : public RecordWindowTest, public ::testing::WithParamInterface<ScrollCase> {
protected:
    void SetUp() override
    {
        RecordWindowTest::SetUp();
        openDatabase({{"Rows", textFields(GetParam().fields), {}}});
        form_ = openTable(QStringLiteral("Rows"));
        ASSERT_NE(form_, nullptr);
        bar_ = form_->cScrollBar();
        ASSERT_TRUE(bar_->isVisible());
    }

    int rowsTop() const { return records::placedTwips(form_->cFields()).top; }
    int lastTop() const { return 630 - (GetParam().fields - 10) * 350; }
    int travel() const { return bar_->grooveRect().height() - bar_->thumbRect().height(); }

    // Where the thumb's top belongs for the bar's value: as far down its
    // travel as the value has fallen from the minimum toward the maximum.
    int mappedThumbTop() const
    {
        const double share = double(bar_->min() - bar_->barValue()) / (bar_->min() - bar_->max());
        return bar_->grooveRect().top() + static_cast<int>(std::lround(share * travel()));
    }

    void clickAt(QPoint p) { QTest::mouseClick(bar_, Qt::LeftButton, {}, p); }
    void clickDownArrow() { clickAt({bar_->width() / 2, bar_->grooveRect().bottom() + 3}); }
    void clickUpArrow() { clickAt({bar_->width() / 2, bar_->grooveRect().top() - 3}); }
    void clickBelowThumb() { clickAt({bar_->width() / 2, (bar_->thumbRect().bottom() + bar_->grooveRect().bottom()) / 2}); }

    // After a click that moved the rows to `expected`: the value is the
    // scroll step's, the rows follow it and the thumb stands where the value
    // maps, below where it was.
    void expectMovedTo(int expected, int thumbBefore)
    {
        EXPECT_EQ(bar_->barValue(), expected);
        EXPECT_EQ(rowsTop(), expected);
        EXPECT_NEAR(bar_->thumbRect().top(), mappedThumbTop(), 1);
        EXPECT_GT(bar_->thumbRect().top(), thumbBefore);
    }

    DataForm* form_ = nullptr;
    records::FieldScrollBar* bar_ = nullptr;
};

TEST_P(RecordScrollBarTest, ThumbRunsFromTheTopAtTheFirstRowToTheBottomAtTheLast)
{
    const QRect groove = bar_->grooveRect();
    EXPECT_EQ(bar_->min(), 630);
    EXPECT_EQ(bar_->max(), lastTop());
    EXPECT_EQ(bar_->barValue(), 630);
    EXPECT_EQ(rowsTop(), 630);
    // The thumb is the smaller of the two blocks in the groove, so the
    // strip of groove beside it is never what the user reads as the thumb.
    EXPECT_LT(bar_->thumbRect().height(), groove.height() / 2);
    EXPECT_EQ(bar_->thumbRect().top(), groove.top());

    int expected = 630;
    int thumb = bar_->thumbRect().top();
    clickDownArrow();
    expected = std::max(expected - 350, lastTop());
    expectMovedTo(expected, thumb);
    while (bar_->barValue() != lastTop() && expected > lastTop()) {
        thumb = bar_->thumbRect().top();
        clickBelowThumb();
        expected = std::max(expected - 3500, lastTop());
        expectMovedTo(expected, thumb);
    }
    // The last row at the bottom of the rows shown, the thumb at the bottom.
    EXPECT_EQ(rowsTop() + GetParam().fields * 350, 630 + 10 * 350);
    EXPECT_EQ(bar_->thumbRect().bottom(), groove.bottom());

    thumb = bar_->thumbRect().top();
    clickUpArrow();
    EXPECT_EQ(rowsTop(), lastTop() + 350);
    EXPECT_LT(bar_->thumbRect().top(), thumb);
    EXPECT_NEAR(bar_->thumbRect().top(), mappedThumbTop(), 1);
}

TEST_P(RecordScrollBarTest, DraggingTheThumbDownShowsLaterRowsFromAWholeRow)
{
    const QPoint grab = bar_->thumbRect().center();
    const QPoint drop = grab + QPoint(0, static_cast<int>(std::lround(GetParam().dragShare * travel())));
    QTest::mousePress(bar_, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar_, grab + QPoint(0, 4));
    QTest::mouseMove(bar_, drop);
    // The thumb follows the mouse; the rows wait for the release.
    EXPECT_GT(bar_->thumbRect().top(), bar_->grooveRect().top());
    EXPECT_EQ(rowsTop(), 630);
    QTest::mouseRelease(bar_, Qt::LeftButton, {}, drop);

    const int value = bar_->barValue();
    EXPECT_LT(value, 630);
    EXPECT_GE(value, lastTop());
    // Later rows, from the whole row nearer the first (the top row is never
    // cut), and the thumb where it was dropped.
    EXPECT_LT(rowsTop(), 630);
    EXPECT_EQ((630 - rowsTop()) % 350, 0);
    EXPECT_GE(rowsTop(), value);
    EXPECT_LT(rowsTop() - 350, value);
    EXPECT_NEAR(bar_->thumbRect().center().y(), std::min(drop.y(), grab.y() + travel()), 1);
}

// 11 fields leave one row to scroll, which a drag reaches only at the end of
// the thumb's travel; 25 fields scroll fifteen rows, past a page.
INSTANTIATE_TEST_SUITE_P(Tables, RecordScrollBarTest,
                         ::testing::Values(ScrollCase{11, 1.2}, ScrollCase{25, 0.5}),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) {
                             return std::to_string(info.param.fields) + "Fields";
                         });

} // namespace
} // namespace orvane::testing
