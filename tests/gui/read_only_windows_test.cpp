// Windows on a database or table that cannot be changed say so before the
// user types: the reason beside the commands, and the change commands
// disabled; a writable database shows no note and keeps them enabled.
#include <QFile>

#include "design/table_form.h"
#include "records_test_support.h"

namespace orvane::testing {
namespace {

// Each test opens a database, then follows it through the database window, a table's design window
// and its record window, checking in each that the note and the change commands agree. The fixture
// adds only the step to the design window; opening databases and tables comes from the base class.
// A row of the table list has to be current before that step.
class ReadOnlyWindowsTest : public RecordWindowTest {
protected:
    // Returns the first design window among the open ones, or null if the click opened none, so
    // callers assert the result before using it.
    design::TableForm* designSelected()
    {
        dbForm()->command4()->click();
        for (QWidget* w : platform::forms().windows())
            if (auto* f = qobject_cast<design::TableForm*>(w)) return f;
        return nullptr;
    }
};

TEST_F(ReadOnlyWindowsTest, AnAccessFileShowsItsReasonAndOffersNoChanges)
{
    const QString file = path(QStringLiteral("types.mdb"));
    // QFile::copy never overwrites, so an existing target would end the test here.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANE_TEST_DATA "/access/testV1997.mdb"),
                            file));
    // The file answer is queued first, ready for when openDatabase asks for a file.
    ui().answerFile(file);
    main().openDatabase(QStringLiteral("Access"));
    ASSERT_NE(dbForm(), nullptr);
    // item(0) is dereferenced below, so an empty list must stop the test here.
    ASSERT_GT(dbForm()->list1()->count(), 0);

    // The database window: its caption as ever, the reason beside the list's label.
    EXPECT_EQ(dbForm()->windowTitle(), QStringLiteral("Database: ") + file);
    EXPECT_FALSE(dbForm()->command1()->isEnabled());
    EXPECT_FALSE(dbForm()->command2()->isEnabled());
    EXPECT_TRUE(dbForm()->command3()->isEnabled());
    // designSelected clicks this button, and click() does nothing on a disabled one.
    EXPECT_TRUE(dbForm()->command4()->isEnabled());
    // isHidden() reads the note's own state, whether or not its parent windows are on screen.
    ASSERT_FALSE(dbForm()->readOnlyNote()->isHidden());
    EXPECT_TRUE(dbForm()->readOnlyNote()->toolTip().startsWith("The Access file '" + file + "'"))
        << dbForm()->readOnlyNote()->toolTip().toStdString();
    EXPECT_EQ(dbForm()->command1()->toolTip(), dbForm()->readOnlyNote()->toolTip());

    const QString table = dbForm()->list1()->item(0)->text();
    dbForm()->list1()->setCurrentRow(0);
    design::TableForm* design = designSelected();
    ASSERT_NE(design, nullptr);
    EXPECT_FALSE(design->command1()->isEnabled());
    EXPECT_FALSE(design->command4()->isEnabled());
    EXPECT_FALSE(design->command5()->isEnabled());
    EXPECT_FALSE(design->readOnlyNote()->isHidden());

    DataForm* form = openTable(table);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->readOnly());
    // Path and table are both in capitals: /tmp/types.mdb with Table1 gives "/TMP/TYPES.MDB :
    // TABLE1".
    EXPECT_EQ(form->windowTitle(), file.toUpper() + QStringLiteral(" : ") + table.toUpper());
    EXPECT_FALSE(form->addBtn()->isEnabled());
    EXPECT_FALSE(form->updateBtn()->isEnabled());
    EXPECT_FALSE(form->deleteBtn()->isEnabled());
    EXPECT_TRUE(form->findBtn()->isEnabled());
    EXPECT_FALSE(form->readOnlyNote()->isHidden());
    // A read-only line edit still lets its text be selected and copied; the other controls are
    // disabled instead.
    for (int i = 0; i < form->fieldCount(); ++i) {
        QWidget* control = form->fieldControl(i);
        if (auto* text = qobject_cast<QLineEdit*>(control))
            EXPECT_TRUE(text->isReadOnly()) << i;
        else
            EXPECT_FALSE(control->isEnabled()) << i;
    }
    // Moving keeps them so.
    next(form);
    EXPECT_FALSE(form->updateBtn()->isEnabled());
    EXPECT_FALSE(form->deleteBtn()->isEnabled());
    // Covers the whole run: the reason appears only in the notes, never in a message box.
    EXPECT_TRUE(ui().messageTexts().isEmpty()) << ui().messageTexts().join('|').toStdString();
}

TEST_F(ReadOnlyWindowsTest, AWritableDatabaseShowsNoNote)
{
    openDatabase({{"Customers", {{"Name", 10, 50, 0}}, {{"Ada"}}}});
    EXPECT_TRUE(dbForm()->command1()->isEnabled());
    EXPECT_TRUE(dbForm()->command2()->isEnabled());
    EXPECT_TRUE(dbForm()->readOnlyNote()->isHidden());

    dbForm()->list1()->setCurrentRow(0);
    design::TableForm* design = designSelected();
    ASSERT_NE(design, nullptr);
    EXPECT_TRUE(design->command1()->isEnabled());
    EXPECT_TRUE(design->command4()->isEnabled());
    EXPECT_TRUE(design->readOnlyNote()->isHidden());

    DataForm* form = openTable(QStringLiteral("Customers"));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->readOnly());
    EXPECT_TRUE(form->addBtn()->isEnabled());
    EXPECT_TRUE(form->updateBtn()->isEnabled());
    // Field 0 is Name, the table's only field.
    EXPECT_FALSE(textBox(form, 0)->isReadOnly());
    EXPECT_TRUE(form->readOnlyNote()->isHidden());
}

} // namespace
} // namespace orvane::testing
