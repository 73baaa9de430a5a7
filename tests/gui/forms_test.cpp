// The forms collection: load order, tags, refusal, and closing through an
// MDI frame, by the program and by the user.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "gui_fixture.h"

namespace orvane::testing {
namespace {

using platform::forms;

class FormsTest : public GuiTest {};

TEST_F(FormsTest, KeepsLoadOrderAndTagsIncludingHiddenWindows)
{
    QWidget main;
    forms().load(&main, QStringLiteral("Main"));
    auto* db = new TestForm(QStringLiteral("Database"));
    auto* hidden = new TestForm();  // loaded and never shown, like the picker
    auto* table = new TestForm(QStringLiteral("Table"));
    ASSERT_EQ(forms().count(), 4);
    EXPECT_EQ(forms().at(0), &main);
    EXPECT_EQ(forms().at(1), db);
    EXPECT_EQ(forms().at(2), hidden);
    EXPECT_EQ(forms().at(3), table);
    EXPECT_EQ(forms().tagAt(0), "Main");
    EXPECT_EQ(forms().tagAt(2), "");
    EXPECT_EQ(table->tag(), "Table");
    EXPECT_EQ(forms().at(4), nullptr);
    forms().load(db, QStringLiteral("Other"));  // loading again keeps place and tag
    EXPECT_EQ(forms().indexOf(db), 1);
    EXPECT_EQ(db->tag(), "Database");
    delete db;
    delete hidden;
    delete table;
    forms().unloaded(&main);
}

TEST_F(FormsTest, RefusingWindowStaysLoadedAndAcceptingOneLeavesAtOnce)
{
    auto* stubborn = new TestForm();
    auto* willing = new TestForm();
    stubborn->refuse = true;
    EXPECT_FALSE(forms().requestClose(stubborn));
    EXPECT_EQ(stubborn->asked, 1);
    EXPECT_TRUE(forms().contains(stubborn));

    QPointer<TestForm> gone(willing);
    EXPECT_TRUE(willing->unload());
    // The entry leaves before the deferred deletion runs.
    EXPECT_FALSE(forms().contains(willing));
    EXPECT_EQ(forms().count(), 1);
    processDeletes();
    EXPECT_TRUE(gone.isNull());
    stubborn->refuse = false;
    EXPECT_TRUE(stubborn->unload());
}

TEST_F(FormsTest, MdiChildClosesWithItsFrameAndMayRefuse)
{
    QMdiArea area;
    area.show();
    platform::mdi().setArea(&area);
    auto* child = new TestForm(QStringLiteral("Table"));
    QPointer<QMdiSubWindow> frame = platform::mdi().addChild(child);
    ASSERT_TRUE(frame);
    EXPECT_EQ(child->mdiFrame(), frame.data());

    child->refuse = true;
    frame->close();  // the user's close box
    EXPECT_TRUE(forms().contains(child));
    EXPECT_TRUE(frame->isVisible());

    child->refuse = false;
    EXPECT_TRUE(forms().requestClose(child));
    EXPECT_EQ(forms().count(), 0);
    processDeletes();
    EXPECT_TRUE(frame.isNull());

    // Closing the form itself takes its empty frame along.
    auto* other = new TestForm();
    QPointer<QMdiSubWindow> otherFrame = platform::mdi().addChild(other);
    other->close();
    QCoreApplication::processEvents();
    processDeletes();
    EXPECT_TRUE(otherFrame.isNull());
    platform::mdi().setArea(nullptr);
}

TEST_F(FormsTest, WindowDeletedWithoutClosingLeavesTheCollection)
{
    auto* parent = new TestForm();
    new TestForm(QString(), parent, Qt::Window);  // a window owned by another
    ASSERT_EQ(forms().count(), 2);
    delete parent;
    EXPECT_EQ(forms().count(), 0);
}

} // namespace
} // namespace orvane::testing
