// The directory picker: its lists (ancestors and subdirectories, files never
// selected), opening a directory only on double-click or Enter, OK, Cancel
// and their keys, and its reuse while it stays loaded.
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "database/directory_lists.h"
#include "database/open_db_form.h"
#include "database_window_fixture.h"

namespace orvane::testing {
namespace {

using database::OpenDBForm;

class PickerTest : public DatabaseWindowTest {
protected:
    void SetUp() override
    {
        DatabaseWindowTest::SetUp();
        QDir root(dir_.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("data/sub")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("data/Beta")));
        QFile f(path(QStringLiteral("data/b.dbf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QFile g(path(QStringLiteral("data/a.dbf")));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        data_ = path(QStringLiteral("data"));
    }
    static void key(QWidget* on, int k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(on, &press);
    }
    QStringList directoryEntries(OpenDBForm* picker)
    {
        QStringList out;
        for (int i = 0; i < picker->dir1()->count(); ++i) out << picker->dir1()->pathAt(i);
        return out;
    }
    QString data_;
};

TEST_F(PickerTest, LoadsOnTheCurrentDirectoryWithItsFiles)
{
    const QString saved = QDir::currentPath();
    QDir::setCurrent(data_);
    OpenDBForm* picker = OpenDBForm::load();
    QDir::setCurrent(saved);
    EXPECT_EQ(picker->windowTitle(), "Open Database");
    EXPECT_EQ(picker->tag(), "");
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->exitCondition()->text(), "Label3");
    EXPECT_TRUE(picker->exitCondition()->isHidden());
    EXPECT_EQ(picker->dir1()->path(), data_);
    EXPECT_EQ(picker->label3()->text(), data_);
    EXPECT_EQ(picker->drive1()->drive(), database::DriveList::volumeOf(data_));
    EXPECT_EQ(picker->file1()->count(), 2);
    EXPECT_EQ(picker->file1()->item(0)->text(), "a.dbf");

    // The root and each directory down to the opened one, then its
    // subdirectories (directories only), the opened one current.
    const QStringList entries = directoryEntries(picker);
    QStringList expected{QStringLiteral("/")};
    QString walked;
    for (const QString& part : data_.split('/', Qt::SkipEmptyParts)) expected << (walked += '/' + part);
    expected << data_ + "/Beta" << data_ + "/sub";
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(picker->dir1()->currentRow(), picker->dir1()->pathRow());
    EXPECT_EQ(OpenDBForm::load(), picker);  // loaded once
}

TEST_F(PickerTest, AHighlightedDirectoryIsNotTheResultUntilOpened)
{
    OpenDBForm* picker = OpenDBForm::load();
    ASSERT_TRUE(picker->dir1()->setPath(data_));
    const int sub = picker->dir1()->count() - 1;
    picker->dir1()->setCurrentRow(sub);
    EXPECT_EQ(picker->dir1()->path(), data_);
    picker->accept();
    EXPECT_EQ(picker->exitCondition()->text(), "OK");
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->dir1()->path(), data_);

    // Double-click opens it; the file list and the label follow.
    emit picker->dir1()->itemDoubleClicked(picker->dir1()->item(sub));
    EXPECT_EQ(picker->dir1()->path(), data_ + "/sub");
    EXPECT_EQ(picker->label3()->text(), data_ + "/sub");
    EXPECT_EQ(picker->file1()->count(), 0);

    // Enter opens the highlighted ancestor.
    picker->dir1()->setCurrentRow(picker->dir1()->pathRow() - 1);
    key(picker->dir1(), Qt::Key_Return);
    EXPECT_EQ(picker->dir1()->path(), data_);
    EXPECT_EQ(picker->file1()->count(), 2);
}

TEST_F(PickerTest, TheFileListNeverKeepsASelection)
{
    OpenDBForm* picker = OpenDBForm::load();
    ASSERT_TRUE(picker->dir1()->setPath(data_));
    database::FileList* files = picker->file1();
    files->setCurrentRow(1);
    EXPECT_EQ(files->currentRow(), -1);
    EXPECT_TRUE(files->selectedItems().isEmpty());
    emit files->itemClicked(files->item(0));
    EXPECT_EQ(files->currentRow(), -1);
}

TEST_F(PickerTest, KeysAndButtonsSetTheExitCondition)
{
    OpenDBForm* picker = OpenDBForm::load();
    struct Case {
        QWidget* focus;
        int key;
        const char* outcome;
    };
    const Case cases[] = {
        {picker->dir1(), Qt::Key_Escape, "Cancel"},
        {picker->command1(), Qt::Key_Escape, "Cancel"},
        {picker->dir1(), Qt::Key_Return, "OK"},  // the opened directory highlighted
        {picker->drive1(), Qt::Key_Enter, "OK"},
        {picker->command2(), Qt::Key_Return, "Cancel"},
        {picker->command1(), Qt::Key_Return, "OK"},
    };
    for (const Case& c : cases) {
        picker->exitCondition()->setText(QStringLiteral("Label3"));
        picker->show();
        picker->activateWindow();
        c.focus->setFocus();
        QApplication::processEvents();
        key(c.focus, c.key);
        EXPECT_EQ(picker->exitCondition()->text(), c.outcome) << c.focus->objectName().toStdString();
        EXPECT_FALSE(picker->isVisible());
    }
    picker->show();
    picker->command2()->click();
    EXPECT_EQ(picker->exitCondition()->text(), "Cancel");
}

TEST_F(PickerTest, ASecondUseStartsWhereTheFirstEndedUntilUnloaded)
{
    ui().onModal([&](QWidget* w) {
        auto* picker = static_cast<OpenDBForm*>(w);
        ASSERT_TRUE(picker->dir1()->setPath(data_ + "/sub"));
        picker->cancel();
    });
    main().openDatabase(QStringLiteral("FoxPro 2.0"));
    QString secondStart;
    QString secondPrompt;
    ui().onModal([&](QWidget* w) {
        auto* picker = static_cast<OpenDBForm*>(w);
        secondStart = picker->dir1()->path();
        secondPrompt = picker->label1()->text();
        picker->cancel();
    });
    main().openDatabase(QStringLiteral("Paradox 3.X"));
    EXPECT_EQ(secondStart, data_ + "/sub");
    EXPECT_EQ(secondPrompt, "Pick Your Paradox 3.X Directory:");

    // Closing the database's windows unloads it; the next one starts afresh.
    ASSERT_TRUE(platform::forms().requestClose(OpenDBForm::loaded()));
    processDeletes();
    EXPECT_EQ(OpenDBForm::loaded(), nullptr);
    EXPECT_EQ(OpenDBForm::load()->dir1()->path(), QDir::currentPath());
}

TEST_F(PickerTest, ChangingTheDriveOpensThatDrivesDirectory)
{
    OpenDBForm* picker = OpenDBForm::load();
    ASSERT_TRUE(picker->dir1()->setPath(data_));
    database::DriveList* drives = picker->drive1();
    const QString here = drives->drive();
    int other = -1;
    for (int i = 0; i < drives->count(); ++i)
        if (drives->itemData(i).toString() != here && QDir(drives->itemData(i).toString()).isReadable()) other = i;
    if (other < 0) GTEST_SKIP() << "only one mounted volume is readable here";
    const QString otherRoot = drives->itemData(other).toString();
    drives->setCurrentIndex(other);
    EXPECT_EQ(database::DriveList::volumeOf(picker->dir1()->path()), otherRoot);
    // Back on the first drive, its directory is the one left there.
    drives->setCurrentIndex(drives->findData(here));
    EXPECT_EQ(picker->dir1()->path(), data_);
}

} // namespace
} // namespace orvane::testing
