// The table list: the MSYS filter in any letter case, the engine's order, the
// first entry selected, the catalogue re-read before each filling, and a
// failure while reading it.
#include "catalogue/table_list.h"
#include "database/open_database.h"
#include "database_window_fixture.h"

namespace orvane::testing {
namespace {

using database::programState;

// Fills the table list and checks which names appear, in what order and which one is selected.
// openFake puts a FakeDatabase straight into programState() as the current database, and
// ShowDatabaseWindow then builds the window from it, so a test can choose names and failures
// freely. The refill test uses a real file, since it needs a second connection to change the
// catalogue.
class TableListTest : public DatabaseWindowTest {
protected:
    FakeDatabase& openFake(std::vector<std::string> names)
    {
        auto db = std::make_unique<FakeDatabase>();
        db->tableNames = std::move(names);
        // Taken before the move empties db; it stays valid only while programState() keeps this
        // database.
        FakeDatabase& ref = *db;
        programState().currentDb = std::move(db);
        programState().currentDbName = QStringLiteral("fake");
        return ref;
    }
};

TEST_F(TableListTest, SystemTablesAreLeftOutAndTheEnginesOrderIsKept)
{
    // A name is dropped when it begins with MSYS in any case: MSys and mSyS1 go, while MSY is one
    // letter short and AMSysX has the letters later.
    openFake({"Sales", "MSysObjects", "MSY", "MSYSACES", "msysQueries", "AMSysX", "MSys", "mSyS1", "Zed", "A"});
    database::ShowDatabaseWindow(QStringLiteral("fake"));
    EXPECT_EQ(listed(), (QStringList{"Sales", "MSY", "AMSysX", "Zed", "A"}));
    EXPECT_EQ(dbForm()->list1()->currentRow(), 0);
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

TEST_F(TableListTest, OnlySystemTablesGiveAnEmptyListWithNothingSelected)
{
    openFake({"MSysObjects", "msys"});
    database::ShowDatabaseWindow(QStringLiteral("fake"));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(dbForm()->list1()->currentRow(), -1);
}

TEST_F(TableListTest, RefillingRereadsTheCatalogueAndSelectsTheFirstEntry)
{
    const QString file = makeDatabase(QStringLiteral("list.mdb"), {"Beta", "Gamma"});
    ui().answerFile(file);
    main().openDatabase(QStringLiteral("Access"));
    ASSERT_EQ(listed(), (QStringList{"Beta", "Gamma"}));
    // Moves off the first row, so that row 0 at the end can only come from the refill.
    dbForm()->list1()->setCurrentRow(1);

    // Another connection adds a table behind the window's back.
    {
        auto other = programState().engine().open(file.toStdString());
        other->createTable("Alpha", {{"Name", 10, 20, 0}});
        other->close();
    }
    catalogue::RefreshTableList();
    EXPECT_EQ(listed(), (QStringList{"Alpha", "Beta", "Gamma"}));
    // Row 0 is now Alpha: the selection neither stays at position 1 nor follows Gamma.
    EXPECT_EQ(dbForm()->list1()->currentRow(), 0);
}

TEST_F(TableListTest, UnreadableCatalogueStillShowsTheWindowAndSaysWhy)
{
    FakeDatabase& db = openFake({"Sales"});
    // Must be set before the window is shown, because showing it reads the catalogue.
    db.failRefresh = true;
    database::ShowDatabaseWindow(QStringLiteral("fake"));
    ASSERT_NE(dbForm(), nullptr);
    EXPECT_TRUE(dbForm()->isVisible());
    EXPECT_TRUE(listed().isEmpty());
    const QStringList messages = ui().messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Could Not Read The Table List:\rThe table list could not be read.");
}

} // namespace
} // namespace orvane::testing
