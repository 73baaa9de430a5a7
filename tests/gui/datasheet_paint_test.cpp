// The datasheet's lighter paint keeps the platform's look: its cells show the
// pixels the item delegate draws (text placed, aligned, elided, selected and
// focused as the style does, in either direction), and a tall scroll bar
// drawn in bands the pixels the style draws in one piece.
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/banded_scroll_bar_style.h"
#include "records/datasheet_cell_delegate.h"

namespace orvane::testing {
namespace {

// How many pixels differ, and where the first one is.
std::string differences(const QImage& a, const QImage& b)
{
    // The scan below reads both images with the bounds of the first, so images of unequal size
    // have to be turned away here.
    if (a.size() != b.size()) return "sizes differ";
    int count = 0;
    QPoint first;
    // Rows are scanned from the top, each from the left. The increment sits behind the comparison,
    // so it runs for unequal pixels only, and the position is stored while the old count is still
    // 0.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0) first = QPoint(x, y);
    // Equal images give an empty string, which is what the tests expect; otherwise the text says
    // where to look, such as "3 pixels, first at 10,4".
    return count ? std::to_string(count) + " pixels, first at " + std::to_string(first.x()) + "," + std::to_string(first.y())
                 : std::string();
}

// Draws the same table with the stock delegate or the datasheet's, with all other settings equal,
// so a difference between two results comes from the delegate.
QImage grid(bool lighterCells, Qt::LayoutDirection direction)
{
    QStandardItemModel model(4, 3);
    const char* texts[4][3] = {{"Name1", "12", ""},
                               {"Anders Berglund of Luleå", "1234567.25", "-3"},
                               {"Ünïcödé ÅÄÖ", "0", "x"},
                               {"", "1234567890.123456789", "a rather long text that cannot fit in its cell"}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* item = new QStandardItem(QString::fromUtf8(texts[r][c]));
            if (c == 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (r == 2 && c == 2) item->setTextAlignment(Qt::AlignCenter);
            model.setItem(r, c, item);
        }
    }
    // Declared after the model, so the view is destroyed before the model it shows.
    QTableView view;
    view.setLayoutDirection(direction);
    view.setWordWrap(false);
    // A view does not take ownership of its delegate; the parent given here deletes it.
    if (lighterCells) view.setItemDelegate(new records::DatasheetCellDelegate(&view));
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 4);
    view.resize(420, 160);
    view.setCurrentIndex(model.index(1, 1));  // selected, with the focus frame over its text
    // Adds to the selection made by the current index, so a selected cell is drawn both with and
    // without focus.
    view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
    view.show();
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view)) << "the focus frame is drawn in an active window";
    view.setFocus();
    return view.grab().toImage();
}

TEST(DatasheetPaint, CellsShowThePixelsOfTheItemDelegate)
{
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        EXPECT_EQ(differences(grid(false, direction), grid(true, direction)), "");
    }
}

QImage scrollBar(Qt::Orientation orientation, QSize size, int value, bool banded)
{
    QScrollBar bar(orientation);
    if (banded) platform::drawInBands(&bar);
    bar.setRange(0, 10000000);
    bar.setPageStep(17);
    bar.setValue(value);
    bar.resize(size);
    return bar.grab().toImage();
}

TEST(DatasheetPaint, ABandedScrollBarShowsThePixelsOfTheStyle)
{
    struct Case {
        Qt::Orientation orientation;
        QSize size;
        int value;
    };
    // The values cover both ends and the middle of the range, with heights from 60 to 1000 pixels;
    // the horizontal bar must come out the same as well.
    for (const Case& c : {Case{Qt::Vertical, {15, 340}, 0}, Case{Qt::Vertical, {15, 340}, 5000000},
                          Case{Qt::Vertical, {15, 1000}, 10000000}, Case{Qt::Vertical, {15, 60}, 0},
                          Case{Qt::Vertical, {15, 129}, 10000000}, Case{Qt::Horizontal, {600, 15}, 300}}) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " at " +
                     std::to_string(c.value));
        EXPECT_EQ(differences(scrollBar(c.orientation, c.size, c.value, false),
                              scrollBar(c.orientation, c.size, c.value, true)),
                  "");
    }
}

} // namespace
} // namespace orvane::testing
