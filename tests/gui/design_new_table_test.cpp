// Creating a table: the name prompt, the probe table, the empty design
// window, the table created with its first field (and only then listed),
// and a failed first field closing the window.
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include "catalogue/show_database_window.h"
#include "catalogue/table_list.h"
#include "database/close_database.h"
#include "design/add_index_form.h"
#include "design/field_form.h"
#include "design_test_support.h"
#include "engine/value.h"

namespace orvane::testing {
namespace {

using design::FieldForm;

// Tests look at both sides: tableNames() asks the engine what exists, listed() reads what the
// database window shows. The two may differ until the window's list is refreshed.
class NewTableTest : public DesignTest {
protected:
    QStringList tableNames()
    {
        QStringList out;
        // Reads the tables afresh, so that a probe table left behind would show up; system tables
        // are skipped below.
        db().refreshTables();
        for (const engine::TableInfo& t : db().tables())
            if (!t.system) out << QString::fromStdString(t.name);
        return out;
    }
    // New in the database window, answering the prompt with `name`.
    design::TableForm* startNew(const QString& name)
    {
        // The answer must be waiting before the click, as the prompt opens and is answered while
        // the click is still being handled.
        ui().answerInput(name);
        dbForm()->command1()->click();
        return onlyDesignWindow();
    }
};

// A cancelled prompt and an empty name end alike: no message, no design window, no table.
TEST_F(NewTableTest, CancelledOrEmptyNameDoesNothing)
{
    dbForm()->command1()->click();  // unscripted: cancelled
    ui().answerInput(QString());
    dbForm()->command1()->click();
    const auto inputs = ui().shownOf(platform::ShownBox::Kind::Input);
    // Both clicks did ask; the assertion also guards the indexing below.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].text, "Table Name:");
    EXPECT_EQ(inputs[0].title, "Create New Table");
    EXPECT_EQ(inputs[0].defaultText, "");
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    EXPECT_TRUE(designWindows().empty());
    EXPECT_TRUE(tableNames().isEmpty());
}

TEST_F(NewTableTest, AFormatWithoutBooleanFieldsStillGetsItsDesignWindow)
{
    // Paradox 3.x tables hold no Boolean field, so the probe falls back to a
    // text field; the name is still checked and nothing stays behind.
    auto& state = database::programState();
    const QString dir = path(QStringLiteral("paradox")) + QLatin1Char('/');
    // Here the database is a directory, so it has to exist before the engine can open it.
    ASSERT_TRUE(QDir().mkpath(dir));
    // The native database is closed first, since the lines below put another one in its place in
    // the shared program state.
    database::CloseDatabase();
    state.currentDb = state.engine().open(dir.toStdString(), false, false, "Paradox 3.X;");
    state.currentDbName = dir;
    state.currentDbFormat = QStringLiteral("Paradox 3.X");
    // Database, name and format are set by now; the window opened here works on that state, and
    // startNew() clicks its button.
    catalogue::ShowDatabaseWindow(dir);
    ASSERT_NE(dbForm(), nullptr);
    EXPECT_NE(startNew(QStringLiteral("Parts")), nullptr);
    EXPECT_TRUE(ui().messageTexts().isEmpty()) << ui().messageTexts().join(" | ").toStdString();
    // The probe table has been removed again, so the directory holds no table although the design
    // window is open.
    EXPECT_TRUE(tableNames().isEmpty());
}

// Names are compared without regard to case: "stock" collides with "Stock", and the message quotes
// the name as typed.
TEST_F(NewTableTest, AnExistingNameIsRefusedWithItsMessage)
{
    db().createTable("Stock", {{"Item", engine::type::Text, 40, 0}});
    // The table was made directly through the engine, so the window's list has to be told about
    // it.
    catalogue::RefreshTableList();
    // The box offers OK and Cancel, and Cancel ends the attempt without a design window.
    ui().answerMessage(platform::Answer::Cancel);
    EXPECT_EQ(startNew(QStringLiteral("stock")), nullptr);
    EXPECT_EQ(ui().messageTexts(), QStringList{"A table already exists with the name \"stock\"."});
    EXPECT_EQ(ui().shown().back().type, platform::MsgType::OkCancel | platform::MsgType::Question);
    EXPECT_TRUE(designWindows().empty());
    EXPECT_EQ(listed(), QStringList{"Stock"});
    EXPECT_EQ(fieldNames("Stock"), QStringList{"Item"});  // the existing table is untouched
}

// The prompt accepts a name with a dot, and the engine then turns it down when the probe table is
// made.
TEST_F(NewTableTest, ANameTheEngineRefusesIsToldAsItIs)
{
    // Not a duplicate: the engine's own reason is shown, not "already exists".
    EXPECT_EQ(startNew(QStringLiteral("Bad.Name")), nullptr);
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_TRUE(ui().messageTexts().front().startsWith(QStringLiteral("Could Not Create Table:\r")));
    EXPECT_EQ(ui().shown().back().type, platform::MsgType::Information);
    EXPECT_TRUE(designWindows().empty());
    EXPECT_TRUE(tableNames().isEmpty());
}

// The window starts as a draft with the name in its title only. The first field creates the table,
// fills the label and puts the name in the list; later fields go to that table.
TEST_F(NewTableTest, TheTableExistsAndIsListedOnlyAfterItsFirstField)
{
    design::TableForm* window = startNew(QStringLiteral("Orders"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    EXPECT_EQ(window->windowTitle(), "Table: Orders");
    EXPECT_EQ(window->tableName()->text(), "New Table");
    EXPECT_FALSE(window->tableCreated());
    // Row 0 carries the headings, so 11 rows leave 10 for fields and the other grid's 10 leave 9
    // for indexes.
    EXPECT_EQ(window->grid1()->rows(), 11);
    EXPECT_EQ(window->grid2()->rows(), 10);
    EXPECT_EQ(window->grid1()->textAt(0, 1), "Field Name");
    EXPECT_EQ(window->grid2()->textAt(0, 4), "Primary?");
    EXPECT_TRUE(tableNames().isEmpty());  // the probe is gone
    EXPECT_TRUE(listed().isEmpty());

    // The index commands find nothing yet.
    window->command5()->click();
    EXPECT_EQ(ui().messageTexts(), QStringList{"No Index Selected:  You must select a index before it can be deleted"});

    ui().clear();
    // Scripted before the click, because the field dialog is modal and runs inside it. Position 3
    // is Long Integer, with the counter checked.
    ui().onModal(enterField(QStringLiteral("Id"), 3, {}, true));
    window->command1()->click();
    EXPECT_TRUE(ui().messageTexts().isEmpty()) << ui().messageTexts().join("|").toStdString();
    EXPECT_TRUE(window->tableCreated());
    EXPECT_EQ(window->tableName()->text(), "Orders");
    EXPECT_EQ(window->windowTitle(), "Table: Orders");
    EXPECT_EQ(listed(), QStringList{"Orders"});
    const std::vector<engine::FieldDef> fields = db().fields("Orders");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].type, engine::type::Long);
    EXPECT_EQ(fields[0].attributes, engine::attr::Counter);
    // Fields start in row 1 below the headings, with the name in column 1, the type in column 2
    // and the size in column 3.
    EXPECT_EQ(window->grid1()->textAt(1, 1), "Id");
    EXPECT_EQ(window->grid1()->textAt(1, 2), "Long Integer");

    // From now on fields are added to the existing table.
    ui().onModal(enterField(QStringLiteral("Customer"), 8, QStringLiteral("60")));
    window->command1()->click();
    EXPECT_EQ(fieldNames("Orders"), (QStringList{"Id", "Customer"}));
    // The second field goes into row 2, with its size as entered.
    EXPECT_EQ(window->grid1()->textAt(2, 3), "60");
}

// A draft leaves no trace: neither the cancelled field dialog nor closing the window makes a table
// or a list entry.
TEST_F(NewTableTest, ClosingBeforeTheFirstFieldCreatesNothing)
{
    design::TableForm* window = startNew(QStringLiteral("Draft"));
    ASSERT_NE(window, nullptr);
    ui().onModal([](QWidget* w) { qobject_cast<FieldForm*>(w)->command2()->click(); });
    window->command1()->click();  // cancelled
    EXPECT_TRUE(window->unload());
    processDeletes();
    EXPECT_TRUE(tableNames().isEmpty());
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(NewTableTest, AFailedFirstFieldClosesTheWindowAndKeepsTheDialog)
{
    // A guarded pointer, as the window is expected to be destroyed during the test.
    QPointer<design::TableForm> window = startNew(QStringLiteral("Twice"));
    ASSERT_TRUE(window);
    // Made after the name has passed its check, so the clash only comes to light when the first
    // field is about to create the table.
    db().createTable("Twice", {{"Other", engine::type::Text, 5, 0}});  // made meanwhile elsewhere
    ui().onModal(enterField(QStringLiteral("Mine"), 2));
    window->command1()->click();
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_TRUE(ui().messageTexts().front().startsWith(QStringLiteral("Error During Attempt to Create Table:\r")));
    processDeletes();
    EXPECT_TRUE(window.isNull());
    ASSERT_NE(FieldForm::loaded(), nullptr);  // kept with its entries
    EXPECT_EQ(FieldForm::loaded()->text1()->text(), "Mine");
    // The table made in between keeps its own field; the failed attempt adds nothing to it.
    EXPECT_EQ(fieldNames("Twice"), QStringList{"Other"});
}

// A draft window shows "New Table" as its label, so a real table of that name could be mistaken
// for a draft, or a draft for that table. Both directions are checked.
TEST_F(NewTableTest, ATableReallyNamedNewTableIsDesignedLikeAnyOther)
{
    db().createTable("New Table", {{"First", engine::type::Text, 10, 0}});
    ASSERT_TRUE(OpenTableDesign(QStringLiteral("New Table")));
    design::TableForm* existing = onlyDesignWindow();
    ASSERT_NE(existing, nullptr);
    ui().onModal(enterField(QStringLiteral("Second"), 2));
    existing->command1()->click();
    EXPECT_TRUE(ui().messageTexts().isEmpty()) << ui().messageTexts().join("|").toStdString();
    // The field is added to the existing table; no attempt is made to create it again.
    EXPECT_EQ(fieldNames("New Table"), (QStringList{"First", "Second"}));
    EXPECT_FALSE(existing->isHidden());

    // A window for a table not created yet never reaches that table.
    existing->unload();
    // The first window has to be gone, as startNew() looks for the only design window.
    processDeletes();
    design::TableForm* draft = startNew(QStringLiteral("Draft"));
    ASSERT_NE(draft, nullptr);
    // Starts at -1, so that a dialog that never opened is not taken for one with an empty list.
    int offered = -1;
    ui().onModal([&](QWidget* w) { offered = qobject_cast<design::AddIndexForm*>(w)->cFieldList()->count(); });
    draft->command4()->click();
    // Had the draft looked up its label as a table name, the dialog would offer First and Second
    // here.
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(draft->grid2()->textAt(1, 1), "");
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

} // namespace
} // namespace orvane::testing
