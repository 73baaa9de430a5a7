// The datasheet window on real databases: opened from the table list's
// context menu, read by position across pages (from the first record, the
// last, the pages already read), counted in the background, filtered, edited
// in its cells with the record window's rules, records added and deleted,
// a selection copied as tab-separated text, and a read-only Access table.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

#include "records/datasheet_model.h"
#include "records/datasheet_window.h"
#include "records_test_support.h"
#include "shell/command_line.h"

namespace orvane::testing {
namespace {

using records::DatasheetModel;
using records::DatasheetWindow;
namespace Answer = platform::Answer;

constexpr int kName = 1;
constexpr int kAge = 2;

class DatasheetTest : public RecordWindowTest {
protected:
    // People: ID (counter), Name "Name<n>", Age n % 100, for n from 1.
    void openPeople(int count)
    {
        openDatabase({{"People",
                       {{"ID", engine::type::Long, 4, engine::attr::Counter}, text("Name", 40), of("Age", engine::type::Integer)},
                       {}}});
        auto loader = database::programState().openDb().openLoader("People");
        for (int n = 1; n <= count; ++n)
            loader->add({engine::Value(), engine::Value::text("Name" + std::to_string(n)), engine::Value::integer(n % 100)});
        loader->commit();
    }

    // The table list's context menu: Open as Datasheet.
    DatasheetWindow* openDatasheet(const QString& table)
    {
        QListWidget* list = dbForm()->list1();
        const auto found = list->findItems(table, Qt::MatchExactly);
        if (found.isEmpty()) return nullptr;
        list->setCurrentItem(found.front());
        for (QAction* a : dbForm()->tableMenu()->actions())
            if (a->text() == QStringLiteral("Open as D&atasheet")) a->trigger();
        return datasheet();
    }

    static DatasheetWindow* datasheet()
    {
        for (QWidget* w : platform::forms().windows())
            if (auto* d = qobject_cast<DatasheetWindow*>(w)) return d;
        return nullptr;
    }

    // Lets the background count finish.
    static std::optional<int> waitForCount(DatasheetWindow* w)
    {
        QElapsedTimer clock;
        clock.start();
        while (!w->model()->recordCount() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return w->model()->recordCount();
    }

    static QString cell(DatasheetWindow* w, int row, int column)
    {
        return w->model()->data(w->model()->index(row, column)).toString();
    }
    static bool setCell(DatasheetWindow* w, int row, int column, const QString& text)
    {
        return w->model()->setData(w->model()->index(row, column), text);
    }
    static void select(DatasheetWindow* w, int top, int left, int bottom, int right)
    {
        auto* m = w->model();
        w->view()->selectionModel()->select(QItemSelection(m->index(top, left), m->index(bottom, right)),
                                            QItemSelectionModel::ClearAndSelect);
    }
};

TEST_F(DatasheetTest, ReadsAnyRowOfManyPagesAndCountsInBackground)
{
    openPeople(1000);
    DatasheetWindow* w = openDatasheet(QStringLiteral("People"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Datasheet: People");
    EXPECT_EQ(cell(w, 0, kName), "Name1");
    ASSERT_EQ(waitForCount(w), 1000);
    EXPECT_EQ(w->model()->rowCount(), 1001);  // and the new record's row
    EXPECT_EQ(w->model()->headerData(1000, Qt::Vertical).toString(), "*");
    EXPECT_EQ(w->status()->text(), "Record 1 of 1000");

    // The end first (from the last record), then rows reached from the
    // pages read, from the first record and across page edges.
    w->view()->scrollToBottom();
    w->view()->setCurrentIndex(w->model()->index(999, kName));
    EXPECT_EQ(w->status()->text(), "Record 1000 of 1000");
    for (int row : {999, 900, 537, 100, 99, 101, 0, 998, 250, 899})
        EXPECT_EQ(cell(w, row, kName), QStringLiteral("Name%1").arg(row + 1)) << row;
    EXPECT_TRUE(cell(w, 1000, kName).isEmpty());
    EXPECT_EQ(cell(w, 1001, kName), "");
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

// Far rows are reached from the records the count marked on its way (one
// in 4,096), with and without a filter, and again once a delete has made
// the marks stale.
TEST_F(DatasheetTest, FarRowsAreReachedFromTheCountsMarks)
{
    openPeople(10000);
    DatasheetWindow* w = openDatasheet(QStringLiteral("People"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(waitForCount(w), 10000);
    for (int row : {8300, 4095, 4096, 9999, 6000, 8191, 2047})
        EXPECT_EQ(cell(w, row, kName), QStringLiteral("Name%1").arg(row + 1)) << row;

    // Age < 90: the records n with n % 100 below 90, the k-th of them at row k.
    std::vector<int> matching;
    for (int n = 1; n <= 10000; ++n)
        if (n % 100 < 90) matching.push_back(n);
    w->filterBox()->setText(QStringLiteral("Age < 90"));
    w->filterButton()->click();
    ASSERT_EQ(waitForCount(w), static_cast<int>(matching.size()));
    for (int row : {8000, 4096, 4097, 100, 6000, 8999})
        EXPECT_EQ(cell(w, row, kName), QStringLiteral("Name%1").arg(matching[static_cast<std::size_t>(row)])) << row;

    w->showAllButton()->click();
    ASSERT_EQ(waitForCount(w), 10000);
    ui().answerMessage(Answer::Yes);
    select(w, 10, kName, 10, kName);
    w->deleteSelected();
    w->model()->refresh();
    for (int row : {8300, 4096, 9})
        EXPECT_EQ(cell(w, row, kName), QStringLiteral("Name%1").arg(row < 10 ? row + 1 : row + 2)) << row;
}

TEST_F(DatasheetTest, FiltersWithConditionsAndRefusesAWrongOne)
{
    openPeople(1000);
    DatasheetWindow* w = openDatasheet(QStringLiteral("People"));
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->examples().isEmpty());
    EXPECT_TRUE(w->examples().contains("[Name] Like 'A*'")) << w->examples().join('|').toStdString();
    // An example is one click away and goes into the box.
    w->examplesButton()->menu()->actions().front()->trigger();
    EXPECT_EQ(w->filterBox()->text(), w->examples().front());

    w->filterBox()->setText(QStringLiteral("Age = 7"));
    w->filterButton()->click();
    ASSERT_EQ(waitForCount(w), 10);
    EXPECT_EQ(w->status()->text(), "Record 1 of 10 (filtered)");
    for (int row : {9, 0, 5})
        EXPECT_EQ(cell(w, row, kName), QStringLiteral("Name%1").arg(row * 100 + 7)) << row;

    // A wrong condition: the engine's text and an example; the filter stays.
    w->filterBox()->setText(QStringLiteral("[Nope] = 1"));
    w->filterButton()->click();
    ASSERT_EQ(ui().messageTexts().size(), 1);
    const QString message = ui().messageTexts().front();
    EXPECT_TRUE(message.contains("Nope")) << message.toStdString();
    EXPECT_TRUE(message.contains("\r\rExample: " + w->examples().front())) << message.toStdString();
    EXPECT_EQ(w->model()->recordCount(), 10);
    EXPECT_EQ(w->model()->filter(), "Age = 7");

    w->showAllButton()->click();
    EXPECT_EQ(waitForCount(w), 1000);
    EXPECT_EQ(w->status()->text(), "Record 1 of 1000");
}

TEST_F(DatasheetTest, SortsByAColumnThroughItsIndexAndBack)
{
    openPeople(1000);
    database::programState().openDb().addIndex("People", {"ByName", {{"Name", false}}, false, false});
    DatasheetWindow* w = openDatasheet(QStringLiteral("People"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(waitForCount(w), 1000);

    // One click ascending, a second descending, a third the table's order;
    // each read from both ends and across pages.
    w->sortByColumn(kName);
    EXPECT_EQ(w->model()->sortColumn(), kName);
    for (auto [row, name] : std::vector<std::pair<int, const char*>>{{0, "Name1"}, {1, "Name10"}, {3, "Name1000"},
                                                                     {999, "Name999"}, {998, "Name998"}})
        EXPECT_EQ(cell(w, row, kName), name) << row;
    w->sortByColumn(kName);
    EXPECT_TRUE(w->model()->sortDescending());
    EXPECT_EQ(cell(w, 0, kName), "Name999");
    EXPECT_EQ(cell(w, 999, kName), "Name1");
    // An edit in sorted order lands on the record shown.
    EXPECT_TRUE(setCell(w, 0, kAge, QStringLiteral("55")));
    EXPECT_EQ(stored("People")[998][kAge], "55");
    w->sortByColumn(kName);
    EXPECT_EQ(w->model()->sortColumn(), -1);
    EXPECT_EQ(cell(w, 0, kName), "Name1");
    EXPECT_EQ(cell(w, 500, kName), "Name501");

    // Without an index a table this small is sorted all the same; ties keep
    // the table's order.
    w->sortByColumn(kAge);
    EXPECT_EQ(cell(w, 0, kName), "Name100");
    EXPECT_EQ(cell(w, 1, kName), "Name200");
    EXPECT_EQ(cell(w, 999, kName), "Name899");  // Name999's Age is 55 now
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

TEST_F(DatasheetTest, ALargeTableIsNotSortedByAFieldWithoutIndex)
{
    openPeople(DatasheetModel::kSortWithoutIndex + 1);
    DatasheetWindow* w = openDatasheet(QStringLiteral("People"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitForCount(w));
    w->sortByColumn(kAge);
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_TRUE(ui().messageTexts().front().contains("needs an index")) << ui().messageTexts().front().toStdString();
    EXPECT_EQ(w->model()->sortColumn(), -1);
    EXPECT_EQ(cell(w, 0, kName), "Name1");
}

TEST_F(DatasheetTest, EditsCellsWithTheRecordWindowsRules)
{
    openPeople(5);
    DatasheetWindow* w = openDatasheet(QStringLiteral("People"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(waitForCount(w), 5);

    EXPECT_TRUE(setCell(w, 3, kAge, QStringLiteral("42")));
    EXPECT_EQ(stored("People")[3][kAge], "42");
    EXPECT_EQ(cell(w, 3, kAge), "42");

    // A value the field cannot take: the engine's message, nothing stored.
    EXPECT_FALSE(setCell(w, 3, kAge, QStringLiteral("forty")));
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_EQ(stored("People")[3][kAge], "42");
    EXPECT_EQ(cell(w, 3, kAge), "42");

    // A counter is never typed over; an emptied cell stores null.
    EXPECT_FALSE(w->model()->flags(w->model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(setCell(w, 1, kAge, QString()));
    EXPECT_EQ(stored("People")[1][kAge], "");

    // Changed by another program since it was shown: refused, then shown as stored.
    {
        auto other = database::programState().engine().openRows(file_.toStdString(), "", "People");
        other->moveNext();
        other->moveNext();
        other->edit();
        other->setValue(kName, engine::Value::text("Elsewhere"));
        other->update();
    }
    ui().clear();
    EXPECT_FALSE(setCell(w, 2, kName, QStringLiteral("Mine")));
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_TRUE(ui().messageTexts().front().contains("changed by another user")) << ui().messageTexts().front().toStdString();
    EXPECT_EQ(stored("People")[2][kName], "Elsewhere");
    EXPECT_EQ(cell(w, 2, kName), "Elsewhere");
}

// Currency shows its decimals in the cells, as in the record window's
// boxes; the shown text typed back is no change, and a copy gives it too.
TEST_F(DatasheetTest, CurrencyCellsShowTheirDecimals)
{
    openDatabase({{"Prices", {text("Item", 10), of("Price", engine::type::Currency)}, {}}});
    {
        auto loader = database::programState().openDb().openLoader("Prices");
        for (const char* price : {"12.5", "3", "0.1234"})
            loader->add({engine::Value::text("x"), engine::Value::text(price)});
        loader->commit();
    }
    DatasheetWindow* w = openDatasheet(QStringLiteral("Prices"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(waitForCount(w), 3);
    EXPECT_EQ(cell(w, 0, 1), "12.50");
    EXPECT_EQ(cell(w, 1, 1), "3.00");
    EXPECT_EQ(cell(w, 2, 1), "0.1234");
    EXPECT_TRUE(setCell(w, 0, 1, QStringLiteral("12.50")));
    EXPECT_EQ(stored("Prices")[0][1], "12.5");
    select(w, 0, 1, 1, 1);
    w->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "12.50\n3.00\n");
}

TEST_F(DatasheetTest, AddsInTheLastRowAndDeletesSelectedRecords)
{
    openPeople(4);
    DatasheetWindow* w = openDatasheet(QStringLiteral("People"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(waitForCount(w), 4);

    w->newButton()->click();
    EXPECT_EQ(w->view()->currentIndex().row(), 4);
    EXPECT_EQ(w->view()->currentIndex().column(), kName);  // the counter is skipped
    EXPECT_EQ(w->status()->text(), "New Record (4 records)");
    EXPECT_TRUE(setCell(w, 4, kName, QStringLiteral("Zed")));
    EXPECT_EQ(w->model()->recordCount(), 5);
    EXPECT_EQ(w->model()->rowCount(), 6);
    EXPECT_EQ((stored("People").back()), (Row{"5", "Zed", ""}));
    EXPECT_EQ(cell(w, 4, 0), "5");

    // A refused new record stores nothing.
    EXPECT_FALSE(setCell(w, 5, kAge, QStringLiteral("old")));
    EXPECT_EQ(stored("People").size(), 5u);
    EXPECT_EQ(w->model()->recordCount(), 5);

    // Rows 1 and 3 (Name2, Name4): No keeps them, Yes deletes them.
    w->view()->selectionModel()->clearSelection();
    select(w, 1, 1, 1, 2);
    w->view()->selectionModel()->select(w->model()->index(3, 1), QItemSelectionModel::Select);
    ui().clear();
    ui().answerMessage(Answer::No);
    w->deleteButton()->click();
    EXPECT_EQ(ui().messageTexts(), QStringList{"Delete 2 Records?"});
    EXPECT_EQ(stored("People").size(), 5u);
    ui().answerMessage(Answer::Yes);
    w->deleteButton()->click();
    std::vector<std::string> names;
    for (const Row& r : stored("People")) names.push_back(r[kName]);
    EXPECT_EQ(names, (std::vector<std::string>{"Name1", "Name3", "Zed"}));
    EXPECT_EQ(w->model()->recordCount(), 3);
    EXPECT_EQ(cell(w, 1, kName), "Name3");
    EXPECT_EQ(cell(w, 2, kName), "Zed");
}

TEST_F(DatasheetTest, CopiesTheSelectionAsTabSeparatedText)
{
    openPeople(3);
    {
        auto rows = database::programState().engine().openRows(file_.toStdString(), "", "People");
        rows->moveLast();
        rows->edit();
        rows->setValue(kName, engine::Value::text("say \"hi\"\tthere"));
        rows->update();
    }
    DatasheetWindow* w = openDatasheet(QStringLiteral("People"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(waitForCount(w), 3);
    select(w, 1, 1, 2, 2);
    w->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "Name2\t2\n\"say \"\"hi\"\"\tthere\"\t3\n");
    // A single current cell without a selection.
    w->view()->selectionModel()->clearSelection();
    w->view()->selectionModel()->setCurrentIndex(w->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    w->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "1\n");
}

TEST_F(DatasheetTest, AccessTableShowsReadOnlyAndTakesNoEdits)
{
    const QString file = path(QStringLiteral("types.mdb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANE_TEST_DATA "/access/testV1997.mdb"), file));
    ui().answerFile(file);
    main().openDatabase(QStringLiteral("Access"));
    ASSERT_NE(dbForm(), nullptr);
    ui().clear();
    DatasheetWindow* w = openDatasheet(QStringLiteral("Table1"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().endsWith(" (read-only)")) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->readOnlyLabel()->isHidden());
    EXPECT_FALSE(w->readOnlyLabel()->text().isEmpty());
    EXPECT_FALSE(w->newButton()->isEnabled());
    EXPECT_FALSE(w->deleteButton()->isEnabled());
    EXPECT_EQ(w->view()->editTriggers(), QAbstractItemView::NoEditTriggers);
    const auto count = waitForCount(w);
    ASSERT_TRUE(count);
    EXPECT_EQ(w->model()->rowCount(), *count);  // no new record's row
    EXPECT_FALSE(w->model()->flags(w->model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(setCell(w, 0, 1, QStringLiteral("x")));
    EXPECT_FALSE(cell(w, 0, 1).isEmpty());
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    // The Access driver keeps one order: a sort says so and changes nothing.
    w->sortByColumn(1);
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_TRUE(ui().messageTexts().front().contains("stored order only"));
    EXPECT_EQ(w->model()->sortColumn(), -1);
}

TEST_F(DatasheetTest, AMissingTableIsReportedAndLeavesNoWindow)
{
    openPeople(1);
    OpenDatasheetWindow(QStringLiteral("Nope"));
    EXPECT_EQ(datasheet(), nullptr);
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_TRUE(ui().messageTexts().front().contains("Nope"));
}

TEST(CommandLine, TableOption)
{
    struct Case {
        QStringList args;
        QString file, table;
        bool error;
    };
    const std::vector<Case> cases{
        {{"shop.mdb", "--table", "Orders"}, "shop.mdb", "Orders", false},
        {{"--table=Order Details", "shop.mdb"}, "shop.mdb", "Order Details", false},
        {{"--table", "Orders"}, "", "Orders", true},  // no file
        {{"shop.mdb", "--table"}, "shop.mdb", "", true},
        {{"shop.mdb", "--table="}, "shop.mdb", "", true},
    };
    for (const Case& c : cases) {
        const shell::CommandLine cl = shell::parseCommandLine(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(cl.file, c.file) << what;
        EXPECT_EQ(cl.table, c.table) << what;
        EXPECT_EQ(!cl.error.isEmpty(), c.error) << what;
    }
}

} // namespace
} // namespace orvane::testing
