// MDI arrangement and the Window menu's list of child windows.
#include "platform/mdi.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>

#include "gui_fixture.h"

namespace orvane::testing {
namespace {

class MdiTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        area_ = std::make_unique<QMdiArea>();
        area_->resize(800, 600);
        area_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area_.get()));
        platform::mdi().setArea(area_.get());
    }
    void TearDown() override
    {
        platform::mdi().setArea(nullptr);
        area_.reset();
        GuiTest::TearDown();
    }
    QMdiSubWindow* child(const QString& title)
    {
        auto* form = new TestForm();
        form->setWindowTitle(title);
        form->resize(200, 120);
        return platform::mdi().addChild(form);
    }
    std::unique_ptr<QMdiArea> area_;
};

// Forms of another class: a window of another kind.
class OtherKindForm : public TestForm {};
class ThirdKindForm : public TestForm {};

// A form of the kind given, placed in the area at `place` with `size`, as a
// window's layout rules put it, then placed as a new child.
template <typename Kind>
QMdiSubWindow* placed(QPoint place, QSize size)
{
    QMdiSubWindow* sub = platform::mdi().addChild(new Kind());
    sub->setGeometry({place, size});
    platform::mdi().placeNewChild(sub);
    return sub;
}

TEST_F(MdiTest, TileHorizontallyStacksWindowsOneAboveTheOther)
{
    QMdiSubWindow* a = child(QStringLiteral("A"));
    QMdiSubWindow* b = child(QStringLiteral("B"));
    QMdiSubWindow* c = child(QStringLiteral("C"));
    platform::mdi().tileHorizontally();
    const QRect client = area_->viewport()->rect();
    for (QMdiSubWindow* w : {a, b, c}) {
        EXPECT_EQ(w->x(), 0);
        EXPECT_EQ(w->width(), client.width());
    }
    EXPECT_EQ(a->y(), 0);
    EXPECT_EQ(b->y(), a->y() + a->height());
    EXPECT_EQ(c->y(), b->y() + b->height());
    EXPECT_LE(c->geometry().bottom(), client.bottom());
}

TEST_F(MdiTest, CascadeOffsetsEachWindowAndArrangeLinesUpIcons)
{
    QMdiSubWindow* a = child(QStringLiteral("A"));
    QMdiSubWindow* b = child(QStringLiteral("B"));
    const QSize sizeA = a->size(), sizeB = b->size();
    platform::mdi().cascade();
    EXPECT_LT(a->x(), b->x());
    EXPECT_LT(a->y(), b->y());
    // Windows keep their sizes: forms without layouts must not shrink.
    EXPECT_EQ(a->size(), sizeA);
    EXPECT_EQ(b->size(), sizeB);

    a->showMinimized();
    b->showMinimized();
    a->move(300, 10);
    b->move(20, 200);
    platform::mdi().arrangeIcons();
    const int bottom = area_->viewport()->height();
    EXPECT_EQ(a->geometry().bottom() + 1, bottom);
    EXPECT_EQ(b->geometry().bottom() + 1, bottom);
    EXPECT_EQ(a->x(), 0);
    EXPECT_EQ(b->x(), a->width());
}

TEST_F(MdiTest, AFurtherWindowOfAKindStepsFromTheLastOneAndStaysInside)
{
    const QSize room = area_->viewport()->size();
    QMdiSubWindow* first = placed<TestForm>({100, 50}, {300, 200});
    EXPECT_EQ(first->pos(), QPoint(100, 50));  // inside: kept where its rules put it
    const int step = first->height() - first->widget()->height();

    // Of the same kind, opened where the rules put the first: one step on.
    QMdiSubWindow* second = placed<TestForm>({100, 50}, {300, 200});
    EXPECT_EQ(second->pos(), QPoint(100 + step, 50 + step));
    // Another kind is not stepped from them.
    EXPECT_EQ(placed<OtherKindForm>({120, 60}, {300, 200})->pos(), QPoint(120, 60));

    // Steps that would cross an edge: the window's own place when it is
    // free of the last one, else the top left.
    const QPoint corner(room.width() - 300, room.height() - 200);
    EXPECT_EQ(placed<ThirdKindForm>(corner, {300, 200})->pos(), corner);
    QMdiSubWindow* own = placed<ThirdKindForm>({50, 40}, {300, 200});
    EXPECT_EQ(own->pos(), QPoint(50, 40));
    own->close();
    processDeletes();
    EXPECT_EQ(placed<ThirdKindForm>(corner, {300, 200})->pos(), QPoint(0, 0));
}

TEST_F(MdiTest, AWindowPastTheEdgeMovesInsideAndShrinksOnlyWhenTooLarge)
{
    const QSize room = area_->viewport()->size();
    struct Case {
        QRect rules;
        QRect expected;
    };
    const Case cases[] = {
        {{700, 500, 300, 200}, {room.width() - 300, room.height() - 200, 300, 200}},  // moved, same size
        {{-40, -30, 300, 200}, {0, 0, 300, 200}},                                      // above and left
        {{200, 100, room.width() + 50, 200}, {0, 100, room.width(), 200}},             // too wide
        {{10, 10, 300, room.height() * 2}, {10, 0, 300, room.height()}},               // too tall
    };
    for (const Case& c : cases) {
        QMdiSubWindow* sub = placed<OtherKindForm>(c.rules.topLeft(), c.rules.size());
        EXPECT_EQ(sub->geometry(), c.expected) << c.rules.x() << "," << c.rules.y();
        sub->close();  // each case alone: no window of its kind to step from
        processDeletes();
    }
}

TEST_F(MdiTest, WindowMenuListsChildrenAndActivatesTheChosenOne)
{
    QMenu menu;
    QAction* cascade = menu.addAction(QStringLiteral("&Cascade"));
    platform::mdi().attachWindowList(&menu);
    QMdiSubWindow* first = child(QStringLiteral("Database: /data/shop.mdb"));
    child(QStringLiteral("Table: R&D"));
    emit menu.aboutToShow();
    QStringList captions;
    for (QAction* a : menu.actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("&Cascade"), QStringLiteral("&1 Database: /data/shop.mdb"),
                                     QStringLiteral("&2 Table: R&&D")}));
    menu.actions().at(2)->trigger();  // "&1 ..."
    EXPECT_EQ(area_->activeSubWindow(), first);

    // Rebuilt at every opening: a closed window leaves the list.
    first->close();
    processDeletes();
    emit menu.aboutToShow();
    int entries = 0;
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && a != cascade) ++entries;
    EXPECT_EQ(entries, 1);
}

} // namespace
} // namespace orvane::testing
