// Where record and design windows open in the main window: inside its MDI
// area at the common screen sizes, each further window of a kind one
// cascade step from the last (starting again when the steps run out of
// room), and a record window shrunk to an area too small for it keeping
// whole rows and a scroll bar that reaches every field.
#include <QMdiArea>

#include "design/table_form.h"
#include "records_test_support.h"

namespace orvane::testing {
namespace {

constexpr int kFields = 40;

class RecordPlacementTest : public RecordWindowTest {
protected:
    // The main window at a screen's size, and a database with a tall table.
    void sizeMainWindow(QSize size)
    {
        setMainWindowSize(size);
        openDatabase({{"Tall", textFields(kFields), {}}});
    }
    QRect room() { return main().mdiArea()->viewport()->rect(); }

    std::vector<design::TableForm*> designWindows() const
    {
        std::vector<design::TableForm*> out;
        for (QWidget* w : platform::forms().windows())
            if (auto* f = qobject_cast<design::TableForm*>(w)) out.push_back(f);
        return out;
    }
};

class ScreenSizeTest : public RecordPlacementTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(ScreenSizeTest, WindowsOpenInsideTheAreaEachAStepFromTheLast)
{
    sizeMainWindow(GetParam());
    EXPECT_EQ(main().size(), GetParam());
    QMdiSubWindow* previous = nullptr;
    // Enough windows for the steps to run out of room and start again.
    for (int i = 0; i < 12; ++i) {
        DataForm* f = openTable(QStringLiteral("Tall"));
        ASSERT_NE(f, nullptr);
        QMdiSubWindow* frame = f->mdiFrame();
        EXPECT_TRUE(room().contains(frame->geometry())) << i << ": " << frame->x() << "," << frame->y();
        EXPECT_EQ(f->windowHeight(), f->chromeHeight() + 3500) << i;  // it fits: not shrunk
        if (previous) {
            EXPECT_NE(frame->pos(), previous->pos()) << i;
            const int step = frame->height() - f->height();  // a title bar and the bottom edge
            if (frame->x() > previous->x()) {
                EXPECT_EQ(frame->pos() - previous->pos(), QPoint(step, step)) << i;
            }
        }
        previous = frame;
    }

    // Design windows of the table, likewise.
    for (int i = 0; i < 3; ++i) dbForm()->command4()->click();
    const auto designs = designWindows();
    ASSERT_EQ(designs.size(), 3u);
    for (std::size_t i = 0; i < designs.size(); ++i) {
        EXPECT_TRUE(room().contains(designs[i]->mdiFrame()->geometry())) << i;
        if (i > 0) {
            EXPECT_NE(designs[i]->mdiFrame()->pos(), designs[i - 1]->mdiFrame()->pos()) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSizeTest, ::testing::Values(QSize(1280, 1024), QSize(1024, 768)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

TEST_F(RecordPlacementTest, AnAreaTooSmallShrinksTheWindowToWholeRowsAndEveryFieldStaysReachable)
{
    sizeMainWindow({700, 260});
    DataForm* f = openTable(QStringLiteral("Tall"));
    ASSERT_NE(f, nullptr);
    QMdiSubWindow* frame = f->mdiFrame();
    EXPECT_TRUE(room().contains(frame->geometry()));
    EXPECT_EQ(main().size(), QSize(700, 260));
    const int rowsRoom = f->windowHeight() - f->chromeHeight();
    EXPECT_GT(rowsRoom, 0);
    EXPECT_LT(rowsRoom, 3500);
    EXPECT_EQ(rowsRoom % 350, 0);

    records::FieldScrollBar* bar = f->cScrollBar();
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->max(), 630 + rowsRoom - kFields * 350);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    // The last row ends at the bottom of the rows shown, above the status strip.
    const int rowsTop = records::placedTwips(f->cFields()).top;
    EXPECT_EQ(rowsTop + kFields * 350, 630 + rowsRoom);
    EXPECT_LE(630 + rowsRoom, records::placedTwips(f->statBox()).top);
}

} // namespace
} // namespace orvane::testing
