// The main window: start state, the menu tree, availability at each opening,
// the handlers' order, About, and closing through CloseDatabase.
#include "shell/main_form.h"
#include "shell/manual_window.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include "engine/error.h"
#include "gui_fixture.h"
#include "shell/about_box.h"

namespace orvane::testing {
namespace {

using database::programState;
using shell::MainForm;

// Gives each test a shown main window on top of the common GUI set-up and drives it through its
// menu items. A triggered item runs the window's handler, which calls the shared procedures held
// in procedures(). A test either leaves these real and watches the forms collection and the
// program state, or swaps them for recorders that write to calls_. The window is owned here and
// has to be gone before the base class cleans up.
class MainFormTest : public GuiTest {
protected:
    void SetUp() override
    {
        // The base comes first: it installs the scripted UI and requires an empty forms
        // collection, and the main window enters that collection when it is created.
        GuiTest::SetUp();
        main_ = std::make_unique<MainForm>();
        main_->show();
    }
    void TearDown() override
    {
        // The base's TearDown deletes the windows still in the forms collection. A main window
        // left there would be deleted once by it and again by main_.
        main_.reset();
        GuiTest::TearDown();
    }
    // Opens a menu as the user does (its availability is computed then)
    // and reads the item's state.
    bool enabledWhenOpened(const QString& menuName, const QString& item)
    {
        QMenu* menu = main_->menu(menuName);
        // popup() emits aboutToShow, where the availability is computed, and returns at once;
        // exec() would block until the menu closed.
        menu->popup(main_->mapToGlobal(QPoint(0, 0)));
        const bool enabled = main_->menuItem(item)->isEnabled();
        menu->hide();
        return enabled;
    }
    // Replaces the shared procedures by recorders.
    QStringList& recordCalls(bool closeAnswer = true)
    {
        // A reference into the current window, so the recorders are lost if a test replaces main_
        // afterwards. They write to calls_ through this, and TearDown destroys the window while
        // calls_ still exists.
        auto& p = main_->procedures();
        // A false answer plays a user or window that refuses the closing.
        p.closeDatabase = [this, closeAnswer] {
            calls_ << QStringLiteral("CloseDatabase");
            return closeAnswer;
        };
        p.openDatabaseByFormat = [this](platform::CommonDialog& d, const QString& format) {
            calls_ << QStringLiteral("Open ") + format;
            // The handler must pass the window's own dialog object, not one made for the call.
            EXPECT_EQ(&d, &main_->cmDialog1());
        };
        p.createNewDatabase = [this](platform::CommonDialog&, int option) {
            calls_ << QStringLiteral("Create %1").arg(option);
        };
        return calls_;
    }
    std::unique_ptr<MainForm> main_;
    QStringList calls_;
};

TEST_F(MainFormTest, StartsMaximisedTaggedMainWithNoDatabase)
{
    EXPECT_EQ(main_->windowTitle(), "Orvane");
    // Tested as a bit, because windowState() may hold other flags as well.
    EXPECT_TRUE(main_->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(main_->windowIcon().isNull());
    ASSERT_EQ(platform::forms().count(), 1);
    EXPECT_EQ(platform::forms().at(0), main_.get());
    EXPECT_EQ(platform::forms().tagAt(0), "Main");
    EXPECT_TRUE(programState().currentDbName.isEmpty());
    EXPECT_EQ(MainForm::instance(), main_.get());
    // The hidden hand-over label.
    ASSERT_NE(main_->tableName(), nullptr);
    EXPECT_EQ(main_->tableName()->text(), "Label1");
    // The main window is visible here, so the label must have been hidden explicitly.
    EXPECT_FALSE(main_->tableName()->isVisible());
    EXPECT_TRUE(main_->mdiArea()->subWindowList().isEmpty());
}

TEST_F(MainFormTest, NamesKorribIniToTheEngine)
{
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("orvane")));
    QFile ini(config.filePath(QStringLiteral("orvane/korrib.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Program]\nHelpViewer=my-viewer\n");
    // Closed before the window is created, so that the text is on disk when the settings are read.
    ini.close();
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // The environment belongs to the whole process. The old value is put back as soon as the new
    // window exists, so later tests do not read this folder.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The window from SetUp was created under the old folder, so it is replaced. It is reset first
    // because make_unique alone would build the second main window while the first was still
    // loaded.
    main_.reset();
    main_ = std::make_unique<MainForm>();
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(programState().engine().settings().get("Program", "HelpViewer"), "my-viewer");
}

TEST_F(MainFormTest, MenuTreeCaptionsAndVisibility)
{
    struct Item {
        QString name;
        QString caption;
        bool visible;
    };
    // Display order; separators show as "-".
    const std::vector<Item> expected{
        {"mFile", "&File", true},
        {"mNewDatabase", "&New Database", true},
        {"mNewDB_0", "&Access 1.0", true},
        {"mNewDB_1", "A&ccess 1.1", true},
        {"mOpenDatabase", "&Open Database", true},
        {"mOpenAccess", "&Access", true},
        {"mOpenFox_0", "&FoxPro 2.0", true},
        {"mOpenFox_1", "F&oxPro 2.5", true},
        {"mOpenODBC", "&ODBC", false},
        {"mOpendBase", "dBa&se III", true},
        {"mOpendBaseIV", "&dBase IV", true},
        {"mOpenParadox", "&Paradox 3.X", true},
        {"mOpenBTrieve", "&Btrieve", true},
        {"mCloseDatabase", "&Close Database", true},
        {"mJunk5", "-", true},
        {"mRepairDatabase", "&Repair Database...", true},
        {"mCompactDatabase", "Co&mpact Database...", true},
        {"mJunk1", "-", true},
        {"mExit", "E&xit", true},
        {"mWindow", "&Window", true},
        {"mTile", "&Tile", false},
        {"mCascade", "&Cascade", true},
        {"mArrange", "&Arrange", false},
        {"mHelpMenu", "&Help", true},
        {"mHelpItem_0", "&Contents", true},
        {"mHelpItem_1", "&About", true},
    };
    std::vector<Item> actual;
    // Walks depth first and records an item before its submenu, which gives the order of the
    // table: mNewDatabase, then mNewDB_0 and mNewDB_1, then mOpenDatabase. It is a std::function
    // because a lambda held in auto cannot call itself by name.
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            actual.push_back({a->objectName(), a->isSeparator() ? QStringLiteral("-") : a->text(), a->isVisible()});
            // No item has a keyboard shortcut; the letters after "&" are menu mnemonics and do not
            // count as one.
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
            if (a->menu()) walk(a->menu()->actions());
        }
    };
    walk(main_->menuBar()->actions());
    // Fatal on purpose: the loop below indexes actual with positions from expected.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << i;
        EXPECT_EQ(actual[i].caption, expected[i].caption) << expected[i].name.toStdString();
        EXPECT_EQ(actual[i].visible, expected[i].visible) << expected[i].name.toStdString();
    }
}

TEST_F(MainFormTest, AvailabilityFollowsTheDatabaseAtEveryOpening)
{
    EXPECT_FALSE(enabledWhenOpened(QStringLiteral("mFile"), QStringLiteral("mCloseDatabase")));
    EXPECT_FALSE(enabledWhenOpened(QStringLiteral("mWindow"), QStringLiteral("mCascade")));
    EXPECT_FALSE(main_->menuItem(QStringLiteral("mTile"))->isEnabled());
    EXPECT_FALSE(main_->menuItem(QStringLiteral("mArrange"))->isEnabled());
    // Repair and Compact are always available.
    EXPECT_TRUE(enabledWhenOpened(QStringLiteral("mFile"), QStringLiteral("mRepairDatabase")));
    EXPECT_TRUE(main_->menuItem(QStringLiteral("mCompactDatabase"))->isEnabled());

    // A real native database, opened as the database handling will.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("shop.mdb")).toStdString();
    try {
        // A failure to create the file arrives as an exception; it is turned into a test failure
        // with the engine's own text.
        programState().currentDb = programState().engine().create(path, ";LANGID=0x0809;CP=1252;COUNTRY=0", 0);
    } catch (const engine::Error& e) {
        FAIL() << e.text();
    }
    programState().currentDbName = QString::fromStdString(path);
    // Its constructor enters it as the program's database window, and its unloadForm closes the
    // database. The close by hand further down relies on both.
    auto* dbWindow = new TestDatabaseForm();
    platform::mdi().addChild(dbWindow);

    EXPECT_TRUE(enabledWhenOpened(QStringLiteral("mFile"), QStringLiteral("mCloseDatabase")));
    EXPECT_TRUE(enabledWhenOpened(QStringLiteral("mWindow"), QStringLiteral("mCascade")));
    // Tile and Arrange stay hidden (Qt keeps a hidden item disabled).
    EXPECT_FALSE(main_->menuItem(QStringLiteral("mTile"))->isVisible());
    EXPECT_FALSE(main_->menuItem(QStringLiteral("mArrange"))->isVisible());
    EXPECT_TRUE(enabledWhenOpened(QStringLiteral("mFile"), QStringLiteral("mRepairDatabase")));

    // The database window closed by hand: disabled again at the next opening.
    dbWindow->mdiFrame()->close();
    EXPECT_TRUE(programState().currentDbName.isEmpty());
    EXPECT_FALSE(enabledWhenOpened(QStringLiteral("mFile"), QStringLiteral("mCloseDatabase")));
    EXPECT_FALSE(enabledWhenOpened(QStringLiteral("mWindow"), QStringLiteral("mCascade")));
}

TEST_F(MainFormTest, NewAndOpenCommandsCloseFirstAndPassTheirArgument)
{
    QStringList& calls = recordCalls();
    // An indexed item is found by base name and index; the full name with its suffix, such as
    // mOpenFox_0 below, works as well.
    main_->menuItem(QStringLiteral("mNewDB"), 0)->trigger();
    main_->menuItem(QStringLiteral("mNewDB"), 1)->trigger();
    for (const char* name : {"mOpenAccess", "mOpenFox_0", "mOpenFox_1", "mOpenODBC", "mOpendBase", "mOpendBaseIV",
                             "mOpenParadox", "mOpenBTrieve"})
        main_->menuItem(QString::fromLatin1(name))->trigger();
    // Each command gives a pair, with the closing first. The create option runs against the menu
    // index: item 0 passes 1 and item 1 passes 0. ODBC is in the list although its menu item is
    // hidden.
    EXPECT_EQ(calls, (QStringList{"CloseDatabase", "Create 1", "CloseDatabase", "Create 0", "CloseDatabase",
                                  "Open Access", "CloseDatabase", "Open FoxPro 2.0", "CloseDatabase",
                                  "Open FoxPro 2.5", "CloseDatabase", "Open ODBC", "CloseDatabase",
                                  "Open dBase III", "CloseDatabase", "Open dBase IV", "CloseDatabase",
                                  "Open Paradox 3.X", "CloseDatabase", "Open Btrieve"}));
}

TEST_F(MainFormTest, RefusedCloseStopsNewAndOpen)
{
    QStringList& calls = recordCalls(false);
    main_->menuItem(QStringLiteral("mNewDB"), 0)->trigger();
    main_->menuItem(QStringLiteral("mOpenAccess"))->trigger();
    // Two closings and nothing else: each command stops at the refusal, before it reaches Create
    // or Open.
    EXPECT_EQ(calls, (QStringList{"CloseDatabase", "CloseDatabase"}));
    EXPECT_TRUE(ui().shown().empty());  // no message of its own
}

TEST_F(MainFormTest, OpenCommandClosesTheDatabaseWithItsWindowsBeforeAnyDialog)
{
    // The name alone makes the program count a database as open; no file is needed. The closing
    // procedure stays real in this test, and only the opening is replaced.
    programState().currentDbName = QStringLiteral("/data/shop.mdb");
    new TestDatabaseForm();
    auto* record1 = new TestForm();
    auto* record2 = new TestForm();
    QStringList seen;
    main_->procedures().openDatabaseByFormat = [&](platform::CommonDialog&, const QString& format) {
        // Takes three entries at the moment the opening would begin: the format, the number of
        // loaded windows and the current name. Four windows were loaded before the command, and
        // the expected "1" is the main window alone, with the name already empty.
        seen << format << QString::number(platform::forms().count()) << programState().currentDbName;
    };
    // Guarded pointers, because the closing unloads both windows and schedules their deletion.
    // They can be read below only while the event loop has not run.
    QPointer<TestForm> r1(record1), r2(record2);
    main_->menuItem(QStringLiteral("mOpenAccess"))->trigger();
    EXPECT_EQ(seen, (QStringList{"Access", "1", ""}));
    ASSERT_TRUE(r1 && r2);  // deleted later, when the event loop runs
    EXPECT_EQ(r1->asked, 1);
    EXPECT_EQ(r2->asked, 1);
}

TEST_F(MainFormTest, AboutTwiceGivesOneBoxAndMenusStayUsable)
{
    main_->menuItem(QStringLiteral("mHelpItem"), 1)->trigger();
    // A QPointer turns null when the box is destroyed, which is how the test later tells a deleted
    // box from a hidden one.
    QPointer<shell::AboutBox> first = main_->aboutBox();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    main_->menuItem(QStringLiteral("mHelpItem"), 1)->trigger();
    EXPECT_EQ(main_->aboutBox(), first.data());
    EXPECT_EQ(main_->findChildren<shell::AboutBox*>().size(), 1);
    // The menu can still be opened and its availability computed while the box is up.
    EXPECT_FALSE(enabledWhenOpened(QStringLiteral("mFile"), QStringLiteral("mCloseDatabase")));

    // Closed, a new one comes next time.
    first->okayButton()->click();
    // The click only schedules the deletion; the pointer stays set until the deferred deletes are
    // run.
    processDeletes();
    EXPECT_TRUE(first.isNull());
    main_->showAbout();
    EXPECT_TRUE(main_->aboutBox());
}

TEST_F(MainFormTest, ClosingGoesThroughCloseDatabaseAndARefusalKeepsItOpen)
{
    // Connected before the first attempt, so that a signal sent in spite of the refusal would be
    // counted.
    QSignalSpy closed(main_.get(), &MainForm::closed);
    programState().currentDbName = QStringLiteral("/data/shop.mdb");
    QPointer<TestDatabaseForm> db = new TestDatabaseForm();
    auto* record = new TestForm();
    auto* design = new TestForm(QStringLiteral("Table"));
    record->refuse = true;

    main_->menuItem(QStringLiteral("mExit"))->trigger();
    EXPECT_TRUE(main_->isVisible());
    EXPECT_EQ(closed.count(), 0);
    // The design window was loaded after the refusing one. The closing stops at the first refusal
    // and does not ask the windows behind it.
    EXPECT_EQ(design->asked, 0);
    EXPECT_EQ(platform::forms().at(0), main_.get());

    record->refuse = false;
    // The same route with no refusal left: the other windows unload, the name is emptied and
    // closed is sent once. main_ still owns the window, so closing must hide and unload it without
    // deleting it.
    EXPECT_TRUE(main_->close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(main_->isVisible());
    // No deferred deletes have run yet; entries leave the collection when a window unloads, not
    // when it is destroyed.
    EXPECT_EQ(platform::forms().count(), 0);
    EXPECT_TRUE(programState().currentDbName.isEmpty());
}

TEST_F(MainFormTest, HelpContentsWithoutAViewerSaysSo)
{
    // The manual is found (the tests point at the source tree's copy); the
    // viewer that korrib.ini names does not exist.
    programState().engine().settings().set("Program", "HelpViewer", "/nonexistent/orvane-viewer");
    main_->menuItem(QStringLiteral("mHelpItem"), 0)->trigger();
    ASSERT_EQ(ui().shown().size(), 1u);
    EXPECT_EQ(ui().shown()[0].title, "Orvane");
    EXPECT_EQ(ui().shown()[0].type, 64);
    // The messages for a missing manual and for a viewer that will not start share this beginning.
    EXPECT_TRUE(ui().shown()[0].text.startsWith("Could Not ")) << ui().shown()[0].text.toStdString();
    delete shell::ManualWindow::current();  // the manual is shown all the same
}

} // namespace
} // namespace orvane::testing
