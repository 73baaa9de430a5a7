// The record window's navigation and editing: the status texts and field
// access of each state, the prompts before a record is left, written or the
// window closed, Add, Update, Delete, Find and Refresh with their failures,
// and the navigator's error step.
#include "database/close_database.h"
#include "records_test_support.h"

namespace orvane::testing {
namespace {

namespace Answer = platform::Answer;

// Each test queues the answers first, then clicks or moves, because the prompt is raised and
// answered during that call. It then compares three views of the result: the boxes recorded in
// messages(), the values shown in the window, and the rows read back through stored(). Checking
// the last two separately tells a typed value apart from a written one.
class RecordNavigationTest : public RecordWindowTest {
protected:
    // People: Name (Text), Age (Long Integer); three records.
    DataForm* openPeople(std::vector<Row> rows = {{"Ann", "31"}, {"Bob", "42"}, {"Cy", "27"}})
    {
        openDatabase({{"People", {text("Name"), of("Age", engine::type::Long)}, std::move(rows)}});
        DataForm* f = openTable(QStringLiteral("People"));
        // A non-fatal check, since the ASSERT macros return void and cannot be used in a method
        // that returns a pointer. A null window is therefore reported here but still handed to the
        // test.
        EXPECT_NE(f, nullptr);
        // Forgets whatever was recorded while opening, so the counts in a test cover only its own
        // actions.
        ui().clear();
        return f;
    }
    void expectNoRecord(DataForm* f)
    {
        EXPECT_EQ(f->statusText(), "No Current Record");
        EXPECT_EQ(f->fieldAccessState(), "Disabled");
        // Only the value controls are hidden; the field names stay in place, as the last loop
        // checks. isHidden() reports an explicit hide, so the result does not depend on whether
        // the parent window is on screen.
        for (int i = 0; i < f->fieldCount(); ++i) EXPECT_TRUE(f->fieldControl(i)->isHidden()) << i;
        EXPECT_FALSE(f->updateBtn()->isEnabled());
        EXPECT_FALSE(f->deleteBtn()->isEnabled());
        EXPECT_TRUE(f->addBtn()->isEnabled());
        EXPECT_TRUE(f->findBtn()->isEnabled());
        EXPECT_TRUE(f->refreshBtn()->isEnabled());
        for (int i = 0; i < f->fieldCount(); ++i) EXPECT_FALSE(f->fieldName(i)->isHidden()) << i;
    }
    // Values are compared as text in field order, so a Long Integer such as 31 is expected as
    // "31". Update is expected to be enabled even when nothing has been typed.
    void expectEditing(DataForm* f, const Row& values)
    {
        EXPECT_EQ(f->statusText(), "Editing Record");
        EXPECT_TRUE(valuesShown(f));
        EXPECT_TRUE(f->updateBtn()->isEnabled());
        EXPECT_EQ(shown(f), values);
    }
};

TEST_F(RecordNavigationTest, MoveButtonsWalkTheRecordsAndPastTheEndShowNoRecord)
{
    DataForm* f = openPeople();
    expectEditing(f, {"Ann", "31"});
    next(f);
    expectEditing(f, {"Bob", "42"});
    last(f);
    expectEditing(f, {"Cy", "27"});
    next(f);
    expectNoRecord(f);
    next(f);  // no current record: the navigator's 3021 is not shown
    expectNoRecord(f);
    // The second move past the end did not go any further, so one step back is enough to reach Cy.
    previous(f);
    expectEditing(f, {"Cy", "27"});
    first(f);
    // Stepping back from Ann leaves the records at the front, which must look the same as leaving
    // them at the end.
    previous(f);
    expectNoRecord(f);
    EXPECT_TRUE(messages().empty());
}

TEST_F(RecordNavigationTest, LeavingAChangedRecordAsksToCommit)
{
    DataForm* f = openPeople();
    type(f, 1, "32");
    ui().answerMessage(Answer::No);
    next(f);
    EXPECT_EQ(messages(), (std::vector<std::pair<QString, int>>{{"Commit Changes?", kYesNo}}));
    // No drops the typed 32 but does not cancel the move: the window goes on to Bob and Ann keeps
    // 31.
    expectEditing(f, {"Bob", "42"});
    EXPECT_EQ(stored("People")[0], (Row{"Ann", "31"}));

    ui().clear();
    type(f, 0, "Robert");
    ui().answerMessage(Answer::Yes);
    next(f);
    EXPECT_EQ(messages().size(), 1u);
    // Yes writes the record being left, then moves: Robert is stored in row 1 and the window shows
    // Cy.
    expectEditing(f, {"Cy", "27"});
    EXPECT_EQ(stored("People")[1], (Row{"Robert", "42"}));
}

TEST_F(RecordNavigationTest, AValueTheEngineRefusesOnAMoveIsShownByTheErrorStep)
{
    DataForm* f = openPeople();
    // Text that cannot become a Long Integer, so the refusal comes from the engine when Yes tries
    // to write it, after the prompt has been answered.
    type(f, 1, "old");
    ui().answerMessage(Answer::Yes);
    next(f);
    const auto shownBoxes = messages();
    // Box 0 is the commit prompt and box 1 the error. The check is fatal because the lines below
    // index the second box.
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_TRUE(shownBoxes[1].first.startsWith("Error:  ")) << shownBoxes[1].first.toStdString();
    EXPECT_EQ(shownBoxes[1].second, 0);
    // The move did not happen and the typed value is still there.
    EXPECT_EQ(shown(f), (Row{"Ann", "old"}));
    EXPECT_EQ(stored("People")[0], (Row{"Ann", "31"}));
}

TEST_F(RecordNavigationTest, AddThenMoveWithNothingTypedDropsTheNewRecordWithoutAPrompt)
{
    DataForm* f = openPeople();
    f->addBtn()->click();
    EXPECT_EQ(f->statusText(), "Entering New Record");
    EXPECT_EQ(shown(f), (Row{"", ""}));
    next(f);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(f->statusText(), "Editing Record");
    // The new record never reached the table: the count is still the three rows that openPeople
    // stored.
    EXPECT_EQ(stored("People").size(), 3u);
}

TEST_F(RecordNavigationTest, UpdateOfANewRecordAsksToSaveIt)
{
    DataForm* f = openPeople();
    f->addBtn()->click();
    type(f, 0, "Dee");
    ui().answerMessage(Answer::No);
    f->updateBtn()->click();
    EXPECT_EQ(messages(), (std::vector<std::pair<QString, int>>{{"Save New Record?", kYesNo}}));
    // No to an Update leaves the new record open with "Dee" still typed, whereas No on a move
    // drops the typed values. The second half relies on this and types only the age before saving.
    EXPECT_EQ(f->statusText(), "Entering New Record");
    EXPECT_EQ(shown(f), (Row{"Dee", ""}));
    EXPECT_EQ(stored("People").size(), 3u);

    ui().clear();
    type(f, 1, "19");
    ui().answerMessage(Answer::Yes);
    f->updateBtn()->click();
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(f->statusText(), "Editing Record");
    // The stored row holds both the name typed before the refused prompt and the age typed after
    // it, and it comes last in the table.
    EXPECT_EQ(stored("People").back(), (Row{"Dee", "19"}));
    EXPECT_EQ(stored("People").size(), 4u);
    // Moving on from the stored record asks nothing more.
    ui().clear();
    first(f);
    EXPECT_TRUE(messages().empty());
}

TEST_F(RecordNavigationTest, SavingANewRecordTheEngineRefusesKeepsItOpen)
{
    openDatabase({{"Codes", {text("Code")}, {{"A"}}}});
    engine::IndexDef unique{"ByCode", {{"Code", false}}, true, false};
    // Added before the window opens, so the rule is in force when the second "A" is saved. The
    // existing row "A" is what the new record collides with.
    database::programState().currentDb->addIndex("Codes", unique);
    DataForm* f = openTable(QStringLiteral("Codes"));
    ASSERT_NE(f, nullptr);
    ui().clear();
    f->addBtn()->click();
    type(f, 0, "A");
    ui().answerMessage(Answer::Yes);
    // The save is started by a move here, not by Update, so the refusal must also stop the move.
    next(f);
    const auto shownBoxes = messages();
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[0].first, "Save New Record?");
    EXPECT_EQ(shownBoxes[1].second, 0);
    // The text arrives without the prefix that a refused change to an existing record gets on a
    // move, so the two failures are reported by different routes.
    EXPECT_FALSE(shownBoxes[1].first.startsWith("Error:"));
    // The edit must stay in Adding. That is what lets the corrected "B" be stored as the same new
    // record and end with two rows, not three.
    EXPECT_EQ(f->data1()->rows()->editMode(), engine::EditMode::Adding);
    EXPECT_EQ(shown(f), (Row{"A"}));
    EXPECT_EQ(stored("Codes").size(), 1u);
    // Corrected, the same new record is stored.
    type(f, 0, "B");
    ui().answerMessage(Answer::Yes);
    f->updateBtn()->click();
    EXPECT_EQ(stored("Codes"), (std::vector<Row>{{"A"}, {"B"}}));
}

TEST_F(RecordNavigationTest, UpdateWithoutAChangeShowsTheEnginesAnswer)
{
    DataForm* f = openPeople();
    f->updateBtn()->click();
    const auto shownBoxes = messages();
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].second, 0);
    // With nothing typed no edit has begun, so there is no commit prompt and the single box is the
    // engine's own text.
    EXPECT_TRUE(shownBoxes[0].first.contains("not being edited")) << shownBoxes[0].first.toStdString();
    expectEditing(f, {"Ann", "31"});

    // With a change: Commit Changes? No writes nothing, Yes writes.
    ui().clear();
    type(f, 1, "33");
    ui().answerMessage(Answer::No);
    f->updateBtn()->click();
    EXPECT_EQ(messages(), (std::vector<std::pair<QString, int>>{{"Commit Changes?", kYesNo}}));
    EXPECT_EQ(stored("People")[0], (Row{"Ann", "31"}));
    ui().clear();
    // Nothing is typed again before this second Update, yet 33 is written: No kept both the typed
    // value and the pending change.
    ui().answerMessage(Answer::Yes);
    f->updateBtn()->click();
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(stored("People")[0], (Row{"Ann", "33"}));
}

TEST_F(RecordNavigationTest, AnEmptyTableOpensWithNoRecordAndAddShowsTheFields)
{
    // The empty list replaces the three default rows, so the window opens on a table with no
    // record to stand on.
    DataForm* f = openPeople({});
    expectNoRecord(f);
    f->addBtn()->click();
    EXPECT_EQ(f->statusText(), "Entering New Record");
    EXPECT_EQ(f->fieldAccessState(), "Enabled");
    EXPECT_TRUE(valuesShown(f));
    EXPECT_TRUE(f->updateBtn()->isEnabled());
    type(f, 0, "Eve");
    ui().answerMessage(Answer::Yes);
    f->updateBtn()->click();
    // Age was never typed, and the stored row reads back with an empty text for it.
    EXPECT_EQ(stored("People"), (std::vector<Row>{{"Eve", ""}}));
    EXPECT_EQ(f->statusText(), "Editing Record");
}

TEST_F(RecordNavigationTest, DeleteAsksFirstAndMovesToTheNextRecord)
{
    DataForm* f = openPeople();
    ui().answerMessage(Answer::No);
    f->deleteBtn()->click();
    EXPECT_EQ(messages(), (std::vector<std::pair<QString, int>>{{"Delete Current Record?", kYesNo}}));
    EXPECT_EQ(stored("People").size(), 3u);

    // Answering No left the window on Ann, so a single step reaches Bob.
    next(f);
    ui().answerMessage(Answer::Yes);
    f->deleteBtn()->click();  // Bob
    // The window moves on to the record after the deleted one, not back to Ann.
    expectEditing(f, {"Cy", "27"});
    EXPECT_EQ(stored("People"), (std::vector<Row>{{"Ann", "31"}, {"Cy", "27"}}));

    // Deleting the last record leaves the position after the end.
    ui().answerMessage(Answer::Yes);
    f->deleteBtn()->click();
    expectNoRecord(f);
    EXPECT_EQ(stored("People"), (std::vector<Row>{{"Ann", "31"}}));
}

TEST_F(RecordNavigationTest, DeletingTheOnlyRecordLeavesNoRecord)
{
    DataForm* f = openPeople({{"Ann", "31"}});
    ui().answerMessage(Answer::Yes);
    f->deleteBtn()->click();
    expectNoRecord(f);
    EXPECT_TRUE(stored("People").empty());
    // The confirmation is the only box: having no record left to move to must not raise an error.
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(RecordNavigationTest, DeletingANewRecordCannotBeDone)
{
    DataForm* f = openPeople();
    f->addBtn()->click();
    ui().answerMessage(Answer::Yes);
    f->deleteBtn()->click();
    const auto shownBoxes = messages();
    // The confirmation is asked even for an unsaved record, and the refusal follows only after
    // Yes. The new record then stays open for entry.
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[1], (std::pair<QString, int>{"Can't delete this record.", 64}));
    EXPECT_EQ(f->statusText(), "Entering New Record");
    EXPECT_EQ(stored("People").size(), 3u);
}

TEST_F(RecordNavigationTest, FindMovesToTheFirstMatchAndStaysWithoutOne)
{
    DataForm* f = openPeople();
    next(f);
    // Of the ages 31, 42 and 27 only Cy's is below 30, so there is one possible target.
    ui().answerInput("Age < 30");
    f->findBtn()->click();
    expectEditing(f, {"Cy", "27"});
    EXPECT_EQ(ui().shownOf(platform::ShownBox::Kind::Input).at(0).text, "Enter Search Expression:");

    ui().clear();
    ui().answerInput("Name = 'Zed'");
    f->findBtn()->click();
    // A search without a match leaves the position alone and shows no box, so the user stays on
    // Cy.
    expectEditing(f, {"Cy", "27"});
    EXPECT_TRUE(messages().empty());

    // Cancel (an empty answer) does nothing.
    ui().clear();
    f->findBtn()->click();
    expectEditing(f, {"Cy", "27"});
    EXPECT_TRUE(messages().empty());

    // A condition the engine cannot read: its text, OK without icon.
    ui().answerInput("Age >");
    f->findBtn()->click();
    const auto shownBoxes = messages();
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].second, 0);
    EXPECT_FALSE(shownBoxes[0].first.isEmpty());
    expectEditing(f, {"Cy", "27"});

    // From outside the records a find lands on a record again.
    next(f);
    ui().clear();
    ui().answerInput("Name Like 'B*'");
    f->findBtn()->click();
    expectEditing(f, {"Bob", "42"});
}

TEST_F(RecordNavigationTest, RefreshReadsTheRecordsAgainFromTheFirst)
{
    DataForm* f = openPeople();
    last(f);
    // The row is added to the table behind the open window, which has to pick it up through
    // Refresh.
    insert("People", {"Abe", "50"});
    f->refreshBtn()->click();
    expectEditing(f, {"Ann", "31"});
    last(f);
    // Abe comes after Cy, so the records keep the order they were added in and are not sorted by
    // name.
    expectEditing(f, {"Abe", "50"});
    // From an empty position as well.
    next(f);
    f->refreshBtn()->click();
    expectEditing(f, {"Ann", "31"});
}

TEST_F(RecordNavigationTest, ClosingAfterAChangeAsksAndClosesEitherWay)
{
    DataForm* f = openPeople();
    type(f, 1, "35");
    ui().answerMessage(Answer::No);
    // The answer decides only whether 35 is written. unload() returns true after No as well, so
    // the prompt cannot keep the window open.
    EXPECT_TRUE(f->unload());
    EXPECT_EQ(messages(), (std::vector<std::pair<QString, int>>{{"Commit Changes before Closing?", kYesNo}}));
    EXPECT_EQ(stored("People")[0], (Row{"Ann", "31"}));
    EXPECT_TRUE(recordWindows().empty());

    processDeletes();
    DataForm* g = openTable(QStringLiteral("People"));
    ASSERT_NE(g, nullptr);
    // The No above left 31 in the table, so storing 36 shows that the answer to this window's
    // prompt was used.
    type(g, 1, "36");
    ui().clear();
    ui().answerMessage(Answer::Yes);
    EXPECT_TRUE(g->unload());
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(stored("People")[0], (Row{"Ann", "36"}));

    // Closing without a change asks nothing.
    processDeletes();
    DataForm* h = openTable(QStringLiteral("People"));
    ASSERT_NE(h, nullptr);
    ui().clear();
    EXPECT_TRUE(h->unload());
    EXPECT_TRUE(messages().empty());
}

TEST_F(RecordNavigationTest, CloseDatabaseAsksTheRecordWindowsAndClosesThem)
{
    DataForm* a = openPeople();
    DataForm* b = openTable(QStringLiteral("People"));
    ASSERT_NE(b, nullptr);
    type(a, 0, "Anna");
    // The second window moves to Bob so that the two pending changes concern different records of
    // the same table.
    next(b);
    type(b, 0, "Bobby");
    ui().clear();
    // The answers are used in the order the windows are asked: Yes stores "Anna" from the first
    // window and No drops "Bobby" from the second.
    ui().answerMessage(Answer::Yes);
    ui().answerMessage(Answer::No);
    EXPECT_TRUE(database::CloseDatabase());
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_TRUE(recordWindows().empty());
    EXPECT_EQ(stored("People"), (std::vector<Row>{{"Anna", "31"}, {"Bob", "42"}, {"Cy", "27"}}));
}

TEST_F(RecordNavigationTest, CheckBoxesShowAndStoreBooleans)
{
    openDatabase({{"Tasks", {text("Task"), of("Done", engine::type::Boolean)}, {{"Write", "1"}, {"Test", "0"}}}});
    DataForm* f = openTable(QStringLiteral("Tasks"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(checkBox(f, 1)->isChecked());
    next(f);
    EXPECT_FALSE(checkBox(f, 1)->isChecked());
    // Checking the box from code counts as a change just as typing does, so Update asks and then
    // stores "1".
    checkBox(f, 1)->setChecked(true);
    ui().clear();
    ui().answerMessage(Answer::Yes);
    f->updateBtn()->click();
    EXPECT_EQ(stored("Tasks")[1], (Row{"Test", "1"}));
}

} // namespace
} // namespace orvane::testing
