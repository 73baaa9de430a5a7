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
