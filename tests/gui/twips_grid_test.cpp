// Twips at 1440 per logical inch, and the grid control's row, column,
// current-cell and column-width rules.
#include "platform/grid.h"

#include <QTest>

#include "gui_fixture.h"
#include "platform/twips.h"

namespace orvane::testing {
namespace {

using platform::Grid;
using platform::TwipsRect;

TEST(Twips, FifteenTwipsMakeOneLogicalPixelAtNinetySixDpi)
{
    ASSERT_DOUBLE_EQ(platform::logicalDpi(), 96.0);
    EXPECT_EQ(platform::twipsToPixels(1440), 96);
    EXPECT_EQ(platform::twipsToPixels(15), 1);
    EXPECT_EQ(platform::twipsToPixels(1), 0);
    EXPECT_EQ(platform::twipsToPixels(8), 1);  // rounded to the nearest pixel
    EXPECT_EQ(platform::pixelsToTwips(96), 1440);
    EXPECT_EQ(platform::toPixels({795, 1125, 8115, 5850}), QRect(53, 75, 541, 390));
    QWidget parent;
    QWidget child(&parent);
    platform::setGeometryTwips(&child, {420, 840, 3615, 3150});
    EXPECT_EQ(platform::geometryTwips(&child), (TwipsRect{420, 840, 3615, 3150}));
}

TEST(GridControl, RowsColumnsAndCurrentCell)
{
    Grid grid(2, 4);
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.cols(), 4);
    grid.setRows(11);
    EXPECT_EQ(grid.rows(), 11);
    grid.setRows(0);  // a grid keeps its fixed row and one more
    EXPECT_EQ(grid.rows(), 2);

    grid.setRows(5);
    grid.setRow(0);
    grid.setCol(1);
    grid.setText(QStringLiteral("Field Name"));
    grid.setRow(3);
    grid.setCol(3);
    grid.setText(QStringLiteral("50"));
    EXPECT_EQ(grid.textAt(0, 1), "Field Name");
    EXPECT_EQ(grid.textAt(3, 3), "50");
    EXPECT_EQ(grid.text(), "50");
    grid.setRow(7);  // outside: ignored
    EXPECT_EQ(grid.row(), 3);

    grid.clearCells();
    EXPECT_EQ(grid.textAt(3, 3), "");
    EXPECT_EQ(grid.textAt(0, 1), "Field Name");  // the header row stays

    grid.setRows(2);  // shrinking moves the current row inside
    EXPECT_EQ(grid.row(), 1);
}

TEST(GridControl, ColumnWidthsAreKeptInTwips)
{
    Grid grid(11, 4);
    const int widths[] = {1, 3000, 2000, 2000};
    for (int c = 0; c < 4; ++c) grid.setColWidth(c, widths[c]);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(grid.colWidth(c), widths[c]);
    EXPECT_EQ(grid.columnWidth(0), 0);
    EXPECT_EQ(grid.columnWidth(1), 200);
}

TEST(GridControl, ClickOnADataCellMovesTheCurrentCellHeadersDoNot)
{
    Grid grid(4, 5);
    for (int c = 0; c < 5; ++c) grid.setColWidth(c, 1500);
    grid.resize(600, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setTextAt(2, 1, QStringLiteral("ByName"));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(2, 1)).center());
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.col(), 1);
    EXPECT_EQ(grid.text(), "ByName");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 3)).center());
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.col(), 1);
}

TEST(GridControl, RowsAreAsHighAsTheirFontNeeds)
{
    Grid grid(12, 3);
    QFont large = grid.font();
    large.setPointSize(20);
    QFont small = grid.font();
    small.setPointSize(7);
    for (const QFont& font : {grid.font(), large, small}) {
        grid.setFont(font);
        const int line = QFontMetrics(grid.font()).height();
        // Every row, the fixed one and those already made: the text is never
        // cut, and there is no more than a few pixels beside it.
        for (int r : {0, 1, 11}) {
            EXPECT_GE(grid.rowHeight(r), line) << font.pointSize();
            EXPECT_LE(grid.rowHeight(r), line + 6) << font.pointSize();
        }
    }
    grid.setRows(20);  // rows added later too
    EXPECT_EQ(grid.rowHeight(19), grid.rowHeight(1));
}

} // namespace
} // namespace orvane::testing
