// CloseDatabase over real windows: which windows it asks, in which order,
// where a refusal stops it, and what it reports.
#include "database/close_database.h"

#include <QPointer>

#include "gui_fixture.h"

namespace orvane::testing {
namespace {

using database::CloseDatabase;
using database::programState;
using platform::forms;

class CloseDatabaseTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        forms().load(&main_, QStringLiteral("Main"));
    }
    void TearDown() override
    {
        forms().unloaded(&main_);
        GuiTest::TearDown();
    }
    void openDatabase(const QString& name = QStringLiteral("/data/shop.mdb"))
    {
        programState().currentDbName = name;
        db_ = new TestDatabaseForm();
    }
    QWidget main_;
    QPointer<TestDatabaseForm> db_;
};

TEST_F(CloseDatabaseTest, NoDatabaseOpenReturnsTrueAndClosesNothing)
{
    auto* record = new TestForm();
    auto* about = new TestForm();
    EXPECT_TRUE(CloseDatabase());
    EXPECT_EQ(record->asked, 0);
    EXPECT_EQ(about->asked, 0);
    EXPECT_EQ(forms().count(), 3);
}

TEST_F(CloseDatabaseTest, ClosesChildWindowsThenTheDatabaseWindow)
{
    openDatabase();
    QPointer<TestForm> first = new TestForm();
    QPointer<TestForm> second = new TestForm();
    QPointer<TestForm> design = new TestForm(QStringLiteral("Table"));
    QPointer<TestForm> picker = new TestForm();  // hidden, loaded
    EXPECT_TRUE(CloseDatabase());
    EXPECT_EQ(forms().count(), 1);
    EXPECT_EQ(forms().at(0), &main_);
    EXPECT_TRUE(programState().currentDbName.isEmpty());
    processDeletes();
    EXPECT_TRUE(first.isNull() && second.isNull() && design.isNull() && picker.isNull() && db_.isNull());
}

TEST_F(CloseDatabaseTest, RefusalStopsTheWalkAndKeepsTheDatabaseOpen)
{
    openDatabase();
    auto* first = new TestForm();
    auto* second = new TestForm();
    first->refuse = true;
    EXPECT_FALSE(CloseDatabase());
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(second->asked, 0);  // not asked after the refusal
    EXPECT_EQ(forms().count(), 4);
    EXPECT_EQ(programState().currentDbName, "/data/shop.mdb");
    EXPECT_TRUE(db_);

    // A later refusal leaves the earlier windows closed.
    first->refuse = false;
    second->refuse = true;
    EXPECT_FALSE(CloseDatabase());
    EXPECT_FALSE(forms().contains(first));
    EXPECT_TRUE(forms().contains(second));
    EXPECT_FALSE(programState().currentDbName.isEmpty());
}

TEST_F(CloseDatabaseTest, WindowsTaggedMainOrDatabaseAreSkippedWithExactTags)
{
    openDatabase();
    auto* lowerCase = new TestForm(QStringLiteral("main"));  // not "Main": closed
    auto* secondDatabaseTag = new TestForm(QStringLiteral("Database"));
    EXPECT_FALSE(CloseDatabase());  // three windows remain: not exactly two
    EXPECT_FALSE(forms().contains(lowerCase));
    EXPECT_TRUE(forms().contains(secondDatabaseTag));
    EXPECT_EQ(secondDatabaseTag->asked, 0);
    EXPECT_FALSE(programState().currentDbName.isEmpty());
}

TEST_F(CloseDatabaseTest, DatabaseWithoutItsWindowIsStillClosed)
{
    // A database window that never came up must not leave the database
    // open for good (no command could close it).
    programState().currentDbName = QStringLiteral("/data/shop.mdb");
    EXPECT_TRUE(CloseDatabase());
    EXPECT_TRUE(programState().currentDbName.isEmpty());
}

} // namespace
} // namespace orvane::testing
