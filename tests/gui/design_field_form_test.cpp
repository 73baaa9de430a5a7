// The add-field dialog: its type list, the size box and counter rules, the
// checks in their order with the leading-number rule, and what it hands
// back.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "design/field_form.h"
#include "design/table_fields.h"
#include "engine/value.h"
#include "gui_fixture.h"

namespace orvane::testing {
namespace {

using design::FieldForm;

// These count from 0 and are not the engine's type codes: position 8 holds code 10, position 3
// code 4 and position 2 code 3.
constexpr int kText = 8;     // positions in the type list
constexpr int kLong = 3;
constexpr int kInteger = 2;

class FieldFormTest : public GuiTest {
protected:
    // load() gives back the dialog that is already loaded, so calls within one test share a dialog
    // together with its earlier entries.
    FieldForm* shown()
    {
        FieldForm* dialog = FieldForm::load();
        dialog->setWindowTitle(QStringLiteral("Add Field"));
        dialog->show();
        return dialog;
    }
};

TEST_F(FieldFormTest, StartsWithElevenTypesNothingSelected)
{
    FieldForm* dialog = shown();
    EXPECT_EQ(dialog->objectName(), "FieldForm");
    QStringList names;
    // The codes travel as item data beside the names, since they cannot be worked out from the
    // position: 9 is skipped between Date/Time and Text.
    QList<int> codes;
    for (int i = 0; i < dialog->combo1()->count(); ++i) {
        names << dialog->combo1()->itemText(i);
        codes << dialog->combo1()->itemData(i).toInt();
    }
    EXPECT_EQ(names, (QStringList{"Boolean", "Byte", "Integer", "Long Integer", "Currency", "Single", "Double",
                                  "Date/Time", "Text", "Binary", "Memo"}));
    EXPECT_EQ(codes, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
    // No type is preselected, so the user has to choose one; the check for a valid type relies on
    // this.
    EXPECT_EQ(dialog->combo1()->currentIndex(), -1);
    EXPECT_FALSE(dialog->cCounter()->isVisible());
    EXPECT_FALSE(dialog->cCounter()->isChecked());
    EXPECT_TRUE(dialog->text2()->isEnabled());
    EXPECT_TRUE(dialog->text2()->text().isEmpty());
    EXPECT_EQ(platform::clientSizeTwips(dialog), QSize(4605, 2235));
    EXPECT_EQ(FieldForm::load(), dialog);  // one at a time
}

// Each case fills the dialog and clicks OK. The name is checked first, then the type, then the
// size, and the size for Text only; the first failed check gives the one message.
TEST_F(FieldFormTest, ChecksRunInOrderAndTheFocusGoesToTheEntryToCorrect)
{
    struct Case {
        const char* name;
        int position;
        const char* size;
        const char* message;  // nullptr: accepted
    };
    const QString sizeMessage = QStringLiteral("Field Size (for Text Fields) must be between 1 and 255");
    // "size" stands for the long size message. The number at the start of the size text counts:
    // "12abc" is taken as 12 and " 40" as 40, while "abc" gives no usable number and "0.5" lies
    // below 1.
    const Case cases[] = {
        {"", -1, "", "Invalid Field Name"},
        {"", kText, "0", "Invalid Field Name"},
        {"A", -1, "", "You must select a valid field type"},
        {"A", kText, "", "size"},
        {"A", kText, "0", "size"},
        {"A", kText, "256", "size"},
        {"A", kText, "abc", "size"},
        {"A", kText, "0.5", "size"},
        {"A", kText, "1", nullptr},
        {"A", kText, "255", nullptr},
        {"A", kText, "12abc", nullptr},
        {"A", kText, " 40", nullptr},
        {"   ", 0, "", nullptr},  // blanks only: handed on
    };
    for (const Case& c : cases) {
        ui().clear();
        FieldForm* dialog = shown();
        dialog->text1()->setText(QString::fromUtf8(c.name));
        dialog->combo1()->setCurrentIndex(c.position);
        // Set after the type, because a change of type empties the size box.
        dialog->text2()->setText(QString::fromUtf8(c.size));
        // The dialog is shared by all cases, so the result of an earlier one must not be taken for
        // this one's.
        dialog->exitCondition()->clear();
        dialog->command1()->click();
        const std::string label = std::string(c.name) + "/" + std::to_string(c.position) + "/" + c.size;
        if (c.message) {
            const QString expected = QString::fromUtf8(c.message) == "size" ? sizeMessage : QString::fromUtf8(c.message);
            EXPECT_EQ(ui().messageTexts(), QStringList{expected}) << label;
            EXPECT_EQ(ui().shown().back().type, platform::MsgType::Information) << label;
            EXPECT_TRUE(dialog->isVisible()) << label;
            EXPECT_TRUE(dialog->exitCondition()->text().isEmpty()) << label;
            // The expected message tells which entry is wrong and so where the focus belongs:
            // name, size or, for the remaining message, the type list.
            QWidget* focus = expected == "Invalid Field Name"    ? static_cast<QWidget*>(dialog->text1())
                             : expected == sizeMessage            ? static_cast<QWidget*>(dialog->text2())
                                                                  : static_cast<QWidget*>(dialog->combo1());
            // Asks the dialog for its own focus widget, which does not depend on its window being
            // the active one.
            EXPECT_EQ(dialog->focusWidget(), focus) << label;
        } else {
            EXPECT_TRUE(ui().messageTexts().isEmpty()) << label;
            EXPECT_FALSE(dialog->isVisible()) << label;
            EXPECT_TRUE(dialog->accepted()) << label;
            EXPECT_EQ(dialog->fName()->text(), QString::fromUtf8(c.name)) << label;  // not trimmed
            // The size text is handed on as typed for Text, so "12abc" stays "12abc"; other types
            // hand on "0".
            EXPECT_EQ(dialog->fSize()->text(), c.position == kText ? QString::fromUtf8(c.size) : "0") << label;
        }
    }
}

TEST_F(FieldFormTest, SizeBoxAndCounterFollowTheType)
{
    FieldForm* dialog = shown();
    // Taken before a type is chosen, to check that the label gets back the colour it started with.
    const QColor normal = dialog->label3()->palette().color(QPalette::WindowText);
    dialog->combo1()->setCurrentIndex(kText);
    dialog->text2()->setText(QStringLiteral("50"));
    dialog->combo1()->setCurrentIndex(kInteger);
    EXPECT_TRUE(dialog->text2()->text().isEmpty());
    EXPECT_FALSE(dialog->text2()->isEnabled());
    EXPECT_EQ(dialog->label3()->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    dialog->combo1()->setCurrentIndex(kText);
    // Going back to Text enables the box but does not bring back the 50 typed before.
    EXPECT_TRUE(dialog->text2()->text().isEmpty());
    EXPECT_TRUE(dialog->text2()->isEnabled());
    EXPECT_EQ(dialog->label3()->palette().color(QPalette::WindowText), normal);

    dialog->combo1()->setCurrentIndex(kLong);
    EXPECT_TRUE(dialog->cCounter()->isVisible());
    dialog->cCounter()->setChecked(true);
    dialog->combo1()->setCurrentIndex(kText);
    EXPECT_FALSE(dialog->cCounter()->isVisible());
    EXPECT_TRUE(dialog->cCounter()->isChecked());  // hidden, still checked

    // The caller applies the counter to Long Integer fields only.
    dialog->text1()->setText(QStringLiteral("Code"));
    dialog->text2()->setText(QStringLiteral("8"));
    dialog->command1()->click();
    const FieldForm::Entry entry = dialog->entry();
    // The entry still reports the counter of the hidden box, although the type is now Text.
    EXPECT_EQ(entry.counter, 1);
    EXPECT_EQ(entry.type, engine::type::Text);
    // NewField drops the counter here because the type is not Long; with Long and the same 1 it
    // sets the Counter attribute, as the next check shows.
    EXPECT_EQ(design::NewField(entry.name, entry.type, entry.size, entry.counter).attributes, 0);
    EXPECT_EQ(design::NewField("Id", engine::type::Long, "0", 1).attributes, engine::attr::Counter);
    EXPECT_EQ(design::NewField("Id", engine::type::Long, "0", 0).attributes, 0);
    // The size of a Boolean field comes from its type: the text says "0", the field gets 1.
    EXPECT_EQ(design::NewField("Flag", engine::type::Boolean, "0", 0).size, 1);
}

TEST_F(FieldFormTest, CancelEscapeAndClosingFromTheFrame)
{
    FieldForm* dialog = shown();
    dialog->command2()->click();
    // Cancel only hides the dialog and notes the result, so the same object can be shown again
    // below.
    EXPECT_EQ(dialog->exitCondition()->text(), "Cancel");
    EXPECT_FALSE(dialog->isVisible());

    dialog->show();
    dialog->text1()->setText(QStringLiteral("X"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
    EXPECT_EQ(dialog->exitCondition()->text(), "Cancel");
    EXPECT_FALSE(dialog->isVisible());

    // Enter chooses OK.
    dialog->show();
    // The name X is still there from before the Escape, and Boolean needs no size, so all checks
    // pass.
    dialog->combo1()->setCurrentIndex(0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog, &enter);
    // The result has changed from the earlier "Cancel", so a new OK replaces it.
    EXPECT_TRUE(dialog->accepted());

    dialog->show();
    QPointer<FieldForm> guard(dialog);
    dialog->close();  // from its window menu: discarded
    // Closing from the frame unloads the dialog, where Cancel keeps it: it is no longer the loaded
    // one, and it is gone once pending deletions have run.
    EXPECT_EQ(FieldForm::loaded(), nullptr);
    processDeletes();
    EXPECT_TRUE(guard.isNull());
}

} // namespace
} // namespace orvane::testing
