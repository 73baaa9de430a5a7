// The database window: its layout in twips and size rules, Enter choosing
// Design, New, Open, Design and Delete with and without a selection, and its
// closing, which closes the database and every other window.
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>

#include "database/close_database.h"
#include "database_window_fixture.h"

namespace orvane::testing {
namespace {

using database::programState;
using platform::ShownBox;
using platform::TwipsRect;

// Drives the database window through the main window's commands and reads back its widgets, the
// recorded message boxes and the program state. Each test starts with open, which makes a database
// file, scripts it as the file dialog's answer and leaves the window up with an empty record. The
// tests then select a row, click or press Enter, and look at the messages, the list or the file
// itself. An answer must be scripted before the action that asks for it, and ui().clear()
// separates one action's messages from the next.
constexpr int kOnePixel = 15;  // twips at 96 dpi: the rounding allowed

class DatabaseWindowCommandsTest : public DatabaseWindowTest {
protected:
    QString file_;
    // The answer is queued first because openDatabase asks for the file at once. The final clear
    // drops what opening recorded, so later counts cover the test's own actions.
    void open(const std::vector<std::string>& tables)
    {
        file_ = makeDatabase(QStringLiteral("window.mdb"), tables);
        ui().answerFile(file_);
        main().openDatabase(QStringLiteral("Access"));
        ASSERT_NE(dbForm(), nullptr);
        ui().clear();
    }
    // Focus is set first because it decides which command Enter runs. sendEvent delivers the key
    // before it returns, so the caller can check the result straight away.
    void pressEnter(QWidget* on)
    {
        on->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(on, &press);
    }
    // Left and top are fixed, while right and bottom are measured as gaps to the client edge, so
    // the same check holds at different window sizes. A client width of 4155 twips, for example,
    // calls for a list 4155 - 420 - 120 = 3615 wide.
    void expectListFillsTheClientArea()
    {
        const QSize client = platform::clientSizeTwips(dbForm());
        const TwipsRect list = platform::geometryTwips(dbForm()->list1());
        EXPECT_NEAR(list.left, 420, kOnePixel);
        EXPECT_NEAR(list.top, 840, kOnePixel);
        EXPECT_NEAR(client.width() - (list.left + list.width), 120, kOnePixel);
        EXPECT_NEAR(client.height() - (list.top + list.height), 120, kOnePixel);
    }
};

TEST_F(DatabaseWindowCommandsTest, LoadsWithItsTagPlaceAndControls)
{
    open({"A"});
    catalogue::DbForm* form = dbForm();
    EXPECT_EQ(form->tag(), "Database");
    const TwipsRect frame = platform::windowRectTwips(form);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_NEAR(frame.width, 4275, kOnePixel);
    EXPECT_NEAR(frame.height, 4470, kOnePixel);
    EXPECT_EQ(form->label1()->text(), "&Tables:");
    // The label's & shortcut can move the focus to the list only through this buddy link.
    EXPECT_EQ(form->label1()->buddy(), form->list1());
    struct Button {
        QPushButton* button;
        const char* caption;
        int left;
    };
    // The buttons stand 900 twips apart in one row: 420, 1320, 2220, 3120.
    for (const Button& b : {Button{form->command1(), "&New", 420}, Button{form->command3(), "&Open", 1320},
                            Button{form->command4(), "&Design", 2220}, Button{form->command2(), "De&lete", 3120}}) {
        EXPECT_EQ(b.button->text(), b.caption);
        const TwipsRect r = platform::geometryTwips(b.button);
        EXPECT_NEAR(r.left, b.left, kOnePixel) << b.caption;
        EXPECT_NEAR(r.top, 480, kOnePixel) << b.caption;
    }
    EXPECT_TRUE(form->command4()->isDefault());
    expectListFillsTheClientArea();
}

TEST_F(DatabaseWindowCommandsTest, SizeRulesKeepTheMinimumAndTheListFollows)
{
    open({"A"});
    QMdiSubWindow* frame = dbForm()->mdiFrame();
    ASSERT_NE(frame, nullptr);
    // Both sizes lie under the minimum of 2000 by 2070, so both must be held back.
    frame->resize(platform::twipsToPixels(1000), platform::twipsToPixels(900));
    TwipsRect r = platform::windowRectTwips(dbForm());
    EXPECT_GE(r.width, 2000);
    EXPECT_GE(r.height, 2070);
    // The minimum has to round up to a whole pixel: 2000 / 15 = 133.3 becomes 134 pixels, or 2010
    // twips at 96 dpi, which is within the pixel allowed here.
    EXPECT_LE(r.width, 2000 + kOnePixel);
    expectListFillsTheClientArea();

    frame->resize(platform::twipsToPixels(6000), platform::twipsToPixels(5000));
    expectListFillsTheClientArea();

    // A minimised frame has almost no client area, so fitting the list to it would collapse the
    // list; the layout must leave it as it was.
    const QRect before = dbForm()->list1()->geometry();
    frame->showMinimized();
    EXPECT_EQ(dbForm()->list1()->geometry(), before);

    frame->showMaximized();
    expectListFillsTheClientArea();
}

TEST_F(DatabaseWindowCommandsTest, WithAnEmptyListEachCommandSaysNoTableSelected)
{
    open({});
    ASSERT_EQ(dbForm()->list1()->count(), 0);
    struct Case {
        QPushButton* button;
        const char* message;
    };
    const Case cases[] = {
        {dbForm()->command3(), "No Table Selected"},
        {dbForm()->command4(), "No Table Selected"},
        {dbForm()->command2(), "No Table Selected:  You must select a table before it can be deleted"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that exactly one box means one box from this click.
        ui().clear();
        c.button->click();
        const auto boxes = ui().shownOf(ShownBox::Kind::Message);
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].type, 64);
        EXPECT_EQ(boxes[0].title, "Orvane");
    }
    ui().clear();
    dbForm()->command1()->click();  // New asks nothing of its own
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

TEST_F(DatabaseWindowCommandsTest, EnterChoosesDesignUnlessAButtonHasTheFocus)
{
    open({});
    pressEnter(dbForm()->list1());
    EXPECT_EQ(ui().messageTexts(), QStringList{"No Table Selected"});  // Design's message

    ui().clear();
    pressEnter(dbForm()->command1());  // not on a button: its own command
    EXPECT_TRUE(ui().messageTexts().isEmpty());

    ui().clear();
    // Delete's longer text shows that the focused button ran and not the default one.
    pressEnter(dbForm()->command2());
    EXPECT_EQ(ui().messageTexts(),
              QStringList{"No Table Selected:  You must select a table before it can be deleted"});
}

TEST_F(DatabaseWindowCommandsTest, OpenHandsTheTableNameOver)
{
    open({"Customers", "Orders"});
    // Row 1 differs from the row selected on filling, so the name handed over must come from the
    // current selection.
    dbForm()->list1()->setCurrentRow(1);
    dbForm()->command3()->click();
    EXPECT_EQ(main().tableName()->text(), "Orders");
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

TEST_F(DatabaseWindowCommandsTest, DeleteAsksAndDeletesOnlyOnOk)
{
    open({"Customers", "Orders", "Parts"});
    dbForm()->list1()->setCurrentRow(1);

    // Covers the refusal first: list and selection must be unchanged, which also leaves Orders
    // selected for the second click below.
    ui().answerMessage(platform::Answer::Cancel);
    dbForm()->command2()->click();
    const auto boxes = ui().shownOf(ShownBox::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Are You Sure You Want To Delete Table:  \"Orders\"?");
    EXPECT_EQ(boxes[0].type, 33);
    EXPECT_EQ(listed(), (QStringList{"Customers", "Orders", "Parts"}));
    EXPECT_EQ(dbForm()->list1()->currentRow(), 1);

    ui().clear();
    ui().answerMessage(platform::Answer::Ok);
    dbForm()->command2()->click();
    EXPECT_EQ(ui().messageTexts().size(), 1);  // the question only
    EXPECT_EQ(listed(), (QStringList{"Customers", "Parts"}));
    // The selection returns to the first entry, not to the neighbour that moved up: Orders was row
    // 1, and afterwards Customers at row 0 is current.
    EXPECT_EQ(dbForm()->list1()->currentRow(), 0);
    // A separate connection reads the file, so this passes only if the deletion reached the
    // database and not just the list.
    auto check = programState().engine().open(file_.toStdString());
    for (const auto& t : check->tables()) EXPECT_NE(t.name, "Orders");
}

TEST_F(DatabaseWindowCommandsTest, DeletingTheLastUserTableLeavesNothingSelected)
{
    open({"Only"});
    dbForm()->command2()->click();  // the scripted answer is OK
    EXPECT_TRUE(listed().isEmpty());
    // -1 is Qt's value for no current row.
    EXPECT_EQ(dbForm()->list1()->currentRow(), -1);
}

TEST_F(DatabaseWindowCommandsTest, EngineRefusalIsShownAndTheListStays)
{
    open({"Customers", "Orders"});
    // Gone behind the window's back: the engine refuses to delete it.
    {
        // The second connection is closed before the window tries its own delete. Nothing refills
        // the list in between, so Customers still stands there, selected at row 0.
        auto other = programState().engine().open(file_.toStdString());
        other->deleteTable("Customers");
        other->close();
    }
    dbForm()->command2()->click();
    const QStringList messages = ui().messageTexts();
    // The first message is the question whether to delete, the second the engine's refusal.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("Could Not Delete Table:\r")) << messages[1].toStdString();
    EXPECT_EQ(listed(), (QStringList{"Customers", "Orders"}));
}

TEST_F(DatabaseWindowCommandsTest, ClosingItByHandClosesTheDatabaseAndEveryOtherWindow)
{
    open({"A"});
    // A QPointer turns null when its object is destroyed, which is how the test sees below that
    // each window is really gone and not just hidden.
    QPointer<TestForm> record1 = new TestForm();
    QPointer<TestForm> record2 = new TestForm();
    QPointer<TestForm> design = new TestForm(QStringLiteral("Table"));
    main().showAbout();
    QPointer<shell::AboutBox> about = main().aboutBox();
    ASSERT_TRUE(about);

    QPointer<catalogue::DbForm> form = dbForm();
    ASSERT_TRUE(form->mdiFrame()->close());
    processDeletes();
    EXPECT_TRUE(record1.isNull() && record2.isNull() && design.isNull() && about.isNull() && form.isNull());
    // The main window is the one form left.
    EXPECT_EQ(platform::forms().count(), 1);
    expectNoDatabase();
    QMenu* file = main().menu(QStringLiteral("mFile"));
    // Emitting the signal takes the place of opening the menu, so the item is read in the state a
    // user would see.
    emit file->aboutToShow();
    EXPECT_FALSE(main().menuItem(QStringLiteral("mCloseDatabase"))->isEnabled());
}

TEST_F(DatabaseWindowCommandsTest, AWindowThatRefusesStopsTheClosingButTheDatabaseIsClosed)
{
    open({"A"});
    // Created before the window called after, so the walk meets the refusal first; after->asked
    // staying 0 proves that it went no further.
    auto* stubborn = new TestForm();
    stubborn->refuse = true;
    QPointer<TestForm> after = new TestForm();
    ASSERT_TRUE(dbForm()->mdiFrame()->close());
    EXPECT_TRUE(platform::forms().contains(stubborn));
    EXPECT_TRUE(platform::forms().contains(after));
    EXPECT_EQ(after->asked, 0);
    // A refusal here cannot bring the database back: its name and connection are already cleared
    // while both windows remain loaded.
    EXPECT_TRUE(programState().currentDbName.isEmpty());
    EXPECT_FALSE(programState().currentDb);
}

} // namespace
} // namespace orvane::testing
