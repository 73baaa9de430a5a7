// The add-index dialog: the sorted field list without Binary and Memo, the
// two lists with their buttons and default button, the index field text
// with its 255-character check, and the engine's 3283 and 3277.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include "design/add_index_form.h"
#include "design_test_support.h"
#include "engine/value.h"

namespace orvane::testing {
namespace {

using design::AddIndexForm;

// Keeps the order of the list, so comparing the result checks the sorting and the + or - signs
// along with the names.
QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Holds the latest dialog in a guarded pointer. A test opens it on a table, works it through its
// own lists and buttons, and then asks closed() whether it is gone.
class AddIndexTest : public DesignTest {
protected:
    AddIndexForm* open(const QString& table)
    {
        // The dialog is not owned by the test: it is deleted through its own closing, which is
        // what closed() observes.
        dialog_ = new AddIndexForm();
        dialog_->cTableName()->setText(table);
        dialog_->show();
        return dialog_;
    }
    // Selects a table field by name and adds it with element 0 or 1.
    static void add(AddIndexForm* dialog, const QString& name, int element = 0)
    {
        const QList<QListWidgetItem*> found = dialog->cFieldList()->findItems(name, Qt::MatchExactly);
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        // The selection must come before the click: the add buttons are disabled without one, and
        // clicking a disabled button does nothing.
        dialog->cFieldList()->setCurrentItem(found.front());
        dialog->cAdd(element)->click();
    }
    bool closed()
    {
        // Pending deletions have to run first, or a dialog that has closed would still count as
        // alive.
        processDeletes();
        return dialog_.isNull();
    }
    // Makes integer fields whose names differ in the first letter only and are padded with x to
    // nameLength. With 12 and 5 they run from Axxxx to Lxxxx, so the length of the index text can
    // be worked out exactly.
    void makeWide(const std::string& table, int count, int nameLength)
    {
        std::vector<engine::FieldDef> fields;
        for (int i = 0; i < count; ++i) {
            std::string name = std::string(1, static_cast<char>('A' + i));
            name.resize(static_cast<std::size_t>(nameLength), 'x');
            fields.push_back({name, engine::type::Integer, 2, 0});
        }
        db().createTable(table, fields);
    }
    QPointer<AddIndexForm> dialog_;
};

TEST_F(AddIndexTest, OffersTheIndexableFieldsSorted)
{
    db().createTable("People", {{"surname", engine::type::Text, 30, 0},
                                {"Photo", engine::type::Binary, 0, 0},
                                {"Born", engine::type::DateTime, 8, 0},
                                {"Notes", engine::type::Memo, 0, 0},
                                {"Id", engine::type::Long, 4, 0},
                                {"active", engine::type::Boolean, 1, 0}});
    AddIndexForm* dialog = open(QStringLiteral("People"));
    // Sorting ignores case: "active" comes before "Born", though a plain character comparison
    // would put the capital first. Photo and Notes are left out for their types.
    EXPECT_EQ(entries(dialog->cFieldList()), (QStringList{"active", "Born", "Id", "surname"}));
    EXPECT_TRUE(entries(dialog->cFields()).isEmpty());
    EXPECT_FALSE(dialog->cDone()->isEnabled());
    EXPECT_FALSE(dialog->cAdd(0)->isEnabled());
    EXPECT_FALSE(dialog->cAdd(1)->isEnabled());
    EXPECT_FALSE(dialog->cRemove()->isEnabled());
    // The hourglass was shown once while opening, and the pointer is back to normal afterwards.
    EXPECT_EQ(ui().hourglassCount(), 1);
    EXPECT_EQ(ui().mousePointer(), platform::MousePointer::Default);
    EXPECT_EQ(platform::clientSizeTwips(dialog), QSize(7350, 3930));

    // A table the engine cannot find offers nothing.
    dialog->unload();
    EXPECT_TRUE(entries(open(QStringLiteral("Nowhere"))->cFieldList()).isEmpty());
}

// Follows one dialog through adding and removing; each step builds on the lists left by the one
// before. Done needs both a name and at least one index field.
TEST_F(AddIndexTest, ListsButtonsAndTheDefaultButton)
{
    db().createTable("T", {{"Name", engine::type::Text, 30, 0}, {"Date", engine::type::DateTime, 8, 0},
                           {"City", engine::type::Text, 20, 0}});
    AddIndexForm* dialog = open(QStringLiteral("T"));
    dialog->cIndexName()->setText(QStringLiteral("ByName"));
    EXPECT_FALSE(dialog->cDone()->isEnabled());  // a name but no field yet

    dialog->cFieldList()->setCurrentRow(0);
    EXPECT_TRUE(dialog->cAdd(0)->isEnabled());
    EXPECT_TRUE(dialog->cAdd(1)->isEnabled());
    // With a table field selected, Enter adds it ascending; once it is added and a name is there,
    // Enter means Done.
    EXPECT_EQ(dialog->defaultButton(), dialog->cAdd(0));
    add(dialog, QStringLiteral("Name"));
    EXPECT_TRUE(dialog->cDone()->isEnabled());
    EXPECT_EQ(dialog->defaultButton(), dialog->cDone());
    // Adding moves the field out of the table list and leaves nothing selected there, so the add
    // buttons go off again.
    EXPECT_FALSE(dialog->cAdd(0)->isEnabled());
    EXPECT_TRUE(dialog->cFieldList()->selectedItems().isEmpty());
    add(dialog, QStringLiteral("Date"), 1);
    EXPECT_EQ(entries(dialog->cFields()), (QStringList{"+Name", "-Date"}));
    EXPECT_EQ(entries(dialog->cFieldList()), QStringList{"City"});

    // At most one list has a selection.
    dialog->cFields()->setCurrentRow(1);
    EXPECT_TRUE(dialog->cRemove()->isEnabled());
    EXPECT_FALSE(dialog->cAdd(0)->isEnabled());
    dialog->cFieldList()->setCurrentRow(0);
    EXPECT_TRUE(dialog->cFields()->selectedItems().isEmpty());
    EXPECT_FALSE(dialog->cRemove()->isEnabled());

    // Double clicks: a table field goes in ascending; an index field goes
    // back to its sorted place.
    emit dialog->cFieldList()->itemDoubleClicked(dialog->cFieldList()->item(0));
    // City was the only table field left. It is appended at the end, since the index fields keep
    // the order in which they were added.
    EXPECT_EQ(entries(dialog->cFields()), (QStringList{"+Name", "-Date", "+City"}));
    dialog->cFields()->setCurrentRow(1);
    emit dialog->cFields()->itemDoubleClicked(dialog->cFields()->item(1));
    // The entry "-Date" loses its sign on the way back and is listed under its plain name.
    EXPECT_EQ(entries(dialog->cFieldList()), QStringList{"Date"});
    // After Remove the first table field is selected, as if clicked.
    EXPECT_EQ(dialog->cFieldList()->currentRow(), 0);
    EXPECT_TRUE(dialog->cAdd(0)->isEnabled());
    EXPECT_FALSE(dialog->cRemove()->isEnabled());

    // Removing every index field disables Done even with a name typed.
    for (int i = 0; i < 2; ++i) {
        // Has to be repeated in each round, because Remove moves the selection to the table list.
        // The rounds take out +Name and then +City.
        dialog->cFields()->setCurrentRow(0);
        dialog->cRemove()->click();
    }
    EXPECT_FALSE(dialog->cDone()->isEnabled());
    EXPECT_EQ(entries(dialog->cFieldList()), (QStringList{"City", "Date", "Name"}));
    add(dialog, QStringLiteral("City"));
    // The name typed at the start is still there, so a single field is enough to enable Done
    // again.
    EXPECT_TRUE(dialog->cDone()->isEnabled());
    dialog->cIndexName()->clear();
    EXPECT_FALSE(dialog->cDone()->isEnabled());
}

TEST_F(AddIndexTest, FieldTextWithDirectionsAndNamesWithSpaces)
{
    // Each entry becomes its sign, the name in brackets and a closing semicolon; the brackets keep
    // a name with a space in one piece.
    EXPECT_EQ(design::IndexFieldText({"+Name", "-Date"}), "+[Name];-[Date];");
    EXPECT_EQ(design::IndexFieldText({"+Last Name"}), "+[Last Name];");

    db().createTable("T", {{"Last Name", engine::type::Text, 30, 0}, {"Date", engine::type::DateTime, 8, 0}});
    AddIndexForm* dialog = open(QStringLiteral("T"));
    dialog->cIndexName()->setText(QStringLiteral("By Name"));
    add(dialog, QStringLiteral("Last Name"));
    add(dialog, QStringLiteral("Date"), 1);
    dialog->cUnique()->setChecked(true);
    dialog->cDone()->click();
    EXPECT_TRUE(ui().messageTexts().isEmpty()) << ui().messageTexts().join("|").toStdString();
    EXPECT_TRUE(closed());
    const std::vector<engine::IndexDef> indexes = db().indexes("T");
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0].name, "By Name");
    // The engine gives the fields back without brackets and without the last semicolon, so this
    // text differs from what IndexFieldText makes.
    EXPECT_EQ(indexes[0].fieldText(), "+Last Name;-Date");
    EXPECT_TRUE(indexes[0].unique);
    EXPECT_FALSE(indexes[0].primary);
}

// The dialog measures the index text itself. The 4 extra characters per field are the sign, two
// brackets and the semicolon, and 260 is above the limit of 255.
TEST_F(AddIndexTest, TooLongASpecificationIsRefusedBeforeTheEngine)
{
    // 10 fields of 22 characters: 10 x (22 + 4) = 260 characters.
    makeWide("Wide", 10, 22);
    AddIndexForm* dialog = open(QStringLiteral("Wide"));
    dialog->cIndexName()->setText(QStringLiteral("All"));
    // Each click takes a field out of the list, which ends the loop. Row 0 has to be selected
    // anew, as adding clears the selection.
    while (dialog->cFieldList()->count() > 0) {
        dialog->cFieldList()->setCurrentRow(0);
        dialog->cAdd(0)->click();
    }
    dialog->cDone()->click();
    EXPECT_EQ(ui().messageTexts(), QStringList{"Too many fields in Index.  Remove some and try again."});
    EXPECT_FALSE(closed());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->cFields()->count(), 10);
    // The dialog stays open with its ten entries, and no index has reached the table.
    EXPECT_TRUE(db().indexes("Wide").empty());

    // One field less is 234 characters and goes to the engine.
    dialog->cFields()->setCurrentRow(9);
    dialog->cRemove()->click();
    // Drops the first refusal, so that the check below sees only messages of the second attempt.
    ui().clear();
    dialog->cDone()->click();
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    EXPECT_TRUE(closed());
    EXPECT_EQ(db().indexes("Wide").size(), 1u);
}

// The text is short enough for the dialog's own check, 12 x (5 + 4) = 108, so here the refusal
// comes from the engine. The dialog must stay open with its entries.
TEST_F(AddIndexTest, TooManyFieldsFromTheEngineKeepsTheDialogReadyForRemove)
{
    // 12 fields of 5 characters: 108 characters, but more than the engine's 10.
    makeWide("Many", 12, 5);
    AddIndexForm* dialog = open(QStringLiteral("Many"));
    dialog->cIndexName()->setText(QStringLiteral("All"));
    while (dialog->cFieldList()->count() > 0) {
        dialog->cFieldList()->setCurrentRow(0);
        dialog->cAdd(0)->click();
    }
    dialog->cDone()->click();
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_TRUE(ui().messageTexts().front().startsWith(QStringLiteral("Error Adding Index: \r")));
    EXPECT_FALSE(closed());
    EXPECT_EQ(dialog->cFields()->count(), 12);
    // The first index field is selected after the error, so Remove can be clicked at once, as the
    // lines below do.
    EXPECT_EQ(dialog->cFields()->currentRow(), 0);
    EXPECT_TRUE(dialog->cRemove()->isEnabled());
    EXPECT_FALSE(dialog->cAdd(0)->isEnabled());
    dialog->cRemove()->click();
    // The first Remove selected a table field instead, so an index field must be chosen again. Two
    // removals leave 10 fields, which the engine accepts.
    dialog->cFields()->setCurrentRow(0);
    dialog->cRemove()->click();
    ui().clear();
    dialog->cDone()->click();
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    EXPECT_TRUE(closed());
}

TEST_F(AddIndexTest, ASecondPrimaryIndexKeepsTheEntriesOtherErrorsClose)
{
    db().createTable("T", {{"Id", engine::type::Long, 4, 0}, {"Code", engine::type::Text, 8, 0}});
    // The table already has its primary index, so a second one marked primary has to fail.
    db().addIndex("T", {"PrimaryKey", {{"Id", false}}, true, true});
    AddIndexForm* dialog = open(QStringLiteral("T"));
    dialog->cIndexName()->setText(QStringLiteral("ByCode"));
    add(dialog, QStringLiteral("Code"));
    dialog->cPrimary()->setChecked(true);
    dialog->cDone()->click();
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_TRUE(ui().messageTexts().front().startsWith(QStringLiteral("Error Adding Index: \r")));
    EXPECT_FALSE(closed());
    EXPECT_EQ(entries(dialog->cFields()), QStringList{"+Code"});
    EXPECT_EQ(dialog->cIndexName()->text(), "ByCode");
    EXPECT_TRUE(dialog->cPrimary()->isChecked());

    // The dialog is used again with its entries. Without the primary mark, the name in use is the
    // only thing left to refuse.
    dialog->cPrimary()->setChecked(false);
    dialog->cIndexName()->setText(QStringLiteral("PrimaryKey"));  // a name in use: another error
    ui().clear();
    dialog->cDone()->click();
    ASSERT_EQ(ui().messageTexts().size(), 1);
    EXPECT_TRUE(ui().messageTexts().front().startsWith(QStringLiteral("Error Adding Index: \r")));
    // Unlike the second primary index, this error shows its message and then closes the dialog.
    EXPECT_TRUE(closed());
    EXPECT_EQ(db().indexes("T").size(), 1u);
}

} // namespace
} // namespace orvane::testing
