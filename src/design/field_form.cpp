// The add-field dialog's layout (in twips), its type list and its checks.
#include "design/field_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "design/field_types.h"
#include "engine/names.h"
#include "engine/value.h"
#include "platform/main_window.h"
#include "platform/twips.h"
#include "platform/ui_service.h"

namespace orvane::design {

using platform::TwipsRect;

namespace {
// Holds the one dialog that load() creates and loaded() returns. A QPointer turns null by itself
// if the dialog is destroyed, for instance together with its parent window, so neither function
// can return a dangling pointer. A showing starts with ExitCondition empty; accept() or cancel()
// then fills it and hides the dialog, and the caller reads accepted() and, if that is true,
// entry().
QPointer<FieldForm> current;
const QColor kLightGrey(192, 192, 192);
const QColor kDarkGrey(128, 128, 128);
constexpr int kWidth = 4605;
constexpr int kHeight = 2235;
// The result word, written by accept() and compared by accepted(); both must use this constant. It
// is not the button's caption, which carries an ampersand.
const QString kOk = QStringLiteral("OK");

// The offered types, in list order; 9 is never offered.
constexpr int kOfferedTypes[] = {engine::type::Boolean, engine::type::Byte,     engine::type::Integer,
                                 engine::type::Long,    engine::type::Currency, engine::type::Single,
                                 engine::type::Double,  engine::type::DateTime, engine::type::Text,
                                 engine::type::Binary,  engine::type::Memo};

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, const TwipsRect& r)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    platform::setGeometryTwips(label, r);
    return label;
}

// The label serves only as storage for a result text. The parent owns it, so it lasts as long as
// the dialog and its text survives hiding.
QLabel* hiddenLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->hide();
    return label;
}

// Changes a copy of the widget's own palette, so its other colours stay as they are.
void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

void inform(const QString& text)
{
    platform::ui().messageBox(text, platform::MsgType::Information);
}
} // namespace

FieldForm* FieldForm::loaded()
{
    return current;
}

FieldForm* FieldForm::load()
{
    // An existing dialog is returned with its entries untouched; only a null pointer leads to a
    // new one, whose constructor fills the type list.
    if (!current) current = new FieldForm(platform::mainWindow().window);
    return current;
}

FieldForm::FieldForm(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FieldForm"));
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kLightGrey);
    setPalette(grey);
    setAutoFillBackground(true);
    setFixedSize(platform::twipsToPixels(kWidth), platform::twipsToPixels(kHeight));

    // Created in tab order.
    auto* label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Field &Name:"), {240, 240, 1095, 255});
    text1_ = new QLineEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    platform::setGeometryTwips(text1_, {1440, 240, 2895, 300});
    label1->setBuddy(text1_);
    auto* label2 = makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Field &Type:"), {240, 600, 1095, 255});
    combo1_ = new QComboBox(this);
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->setEditable(false);
    platform::setGeometryTwips(combo1_, {1440, 600, 2895, 300});
    label2->setBuddy(combo1_);
    label3_ = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Field &Size:"), {240, 960, 1095, 375});
    text2_ = new QLineEdit(this);
    text2_->setObjectName(QStringLiteral("Text2"));
    platform::setGeometryTwips(text2_, {1440, 960, 2895, 300});
    label3_->setBuddy(text2_);
    command1_ = new QPushButton(QStringLiteral("&OK"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setDefault(true);
    platform::setGeometryTwips(command1_, {1800, 1680, 1215, 375});
    command2_ = new QPushButton(QStringLiteral("&Cancel"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    platform::setGeometryTwips(command2_, {3120, 1680, 1215, 375});
    exitCondition_ = hiddenLabel(this, QStringLiteral("ExitCondition"));
    fName_ = hiddenLabel(this, QStringLiteral("FName"));
    fType_ = hiddenLabel(this, QStringLiteral("fType"));
    fSize_ = hiddenLabel(this, QStringLiteral("FSize"));
    cCounter_ = new QCheckBox(QStringLiteral("&Counter"), this);
    cCounter_->setObjectName(QStringLiteral("cCounter"));
    platform::setGeometryTwips(cCounter_, {1440, 1320, 1335, 255});
    // The counter box stays hidden until typeChosen() sees Long.
    cCounter_->hide();

    connect(command1_, &QPushButton::clicked, this, &FieldForm::accept);
    connect(command2_, &QPushButton::clicked, this, &FieldForm::cancel);

    // Load: the type list, each entry carrying its code; nothing selected.
    // (Connected afterwards: filling the list is not the user's choice.)
    for (int code : kOfferedTypes) combo1_->addItem(FieldTypeName(code), code);
    // A combo box selects the first item added to an empty list by itself. Without this reset
    // Boolean would be preselected and accept() could never find the type missing. As typeChosen()
    // does not run here, the size box stays enabled until a type is picked.
    combo1_->setCurrentIndex(-1);
    connect(combo1_, &QComboBox::currentIndexChanged, this, &FieldForm::typeChosen);
}

// Returns 0 for no selection, which accept() relies on, so no offered type may have the code 0.
int FieldForm::selectedCode() const
{
    return combo1_->currentIndex() < 0 ? 0 : combo1_->currentData().toInt();
}

// Adapts the size and counter controls to the chosen type. Position -1 means the selection was
// removed and leaves them as they are.
void FieldForm::typeChosen(int position)
{
    if (position < 0) return;
    const int code = combo1_->itemData(position).toInt();
    // Hiding keeps the checked state; only Long Integer fields use it.
    cCounter_->setVisible(code == engine::type::Long);
    if (code == engine::type::Text) {
        setTextColour(label3_, palette().color(QPalette::WindowText));
        text2_->setEnabled(true);
    } else {
        setTextColour(label3_, kDarkGrey);
        // The size is lost, not just disabled: going from Text with "50" to Long and back to Text
        // leaves an empty box, which accept() refuses until it is filled again.
        text2_->clear();
        text2_->setEnabled(false);
    }
}

// Checks name, type and size in that order and stops at the first failure, with the focus on the
// control concerned. The dialog then stays open and ExitCondition stays empty. A name of blanks
// alone passes, as only an empty text is refused here.
void FieldForm::accept()
{
    if (text1_->text().isEmpty()) {
        inform(QStringLiteral("Invalid Field Name"));
        text1_->setFocus();
        return;
    }
    const int code = selectedCode();
    if (code == 0) {
        inform(QStringLiteral("You must select a valid field type"));
        combo1_->setFocus();
        return;
    }
    if (code == engine::type::Text) {
        // The size is compared before its fraction is dropped: "0.5" is refused, while "1.9"
        // passes and later becomes 1. "12abc" counts as 12, and an empty text counts as 0 and is
        // refused.
        const double size = LeadingNumber(text2_->text());
        if (size < 1 || size > engine::maxTextSize) {
            inform(QStringLiteral("Field Size (for Text Fields) must be between 1 and 255"));
            text2_->setFocus();
            return;
        }
    }
    exitCondition_->setText(kOk);
    fName_->setText(text1_->text());
    fType_->setText(QString::number(code));
    // The text is handed on as typed, so "12abc" stays "12abc" until SizeFromText() turns it into
    // 12.
    fSize_->setText(code == engine::type::Text ? text2_->text() : QStringLiteral("0"));
    hide();
}

// Leaves the name, type and size labels of an earlier accept() in place, so entry() means
// something only while accepted() is true.
void FieldForm::cancel()
{
    exitCondition_->setText(QStringLiteral("Cancel"));
    hide();
}

bool FieldForm::accepted() const
{
    return exitCondition_->text() == kOk;
}

// Name, type and size come from the labels, but the counter is read from the check box itself. It
// can be 1 for a type other than Long when the box was ticked before the type changed; NewField()
// ignores it then.
FieldForm::Entry FieldForm::entry() const
{
    return {fName_->text(), fType_->text().toInt(), fSize_->text(), cCounter_->isChecked() ? 1 : 0};
}

void FieldForm::showEvent(QShowEvent* event)
{
    // A dialog kept after a failed add still says "OK" from that attempt; a
    // new showing that ends without a button must not repeat the add.
    exitCondition_->clear();
    Form::showEvent(event);
}

void FieldForm::keyPressEvent(QKeyEvent* event)
{
    // Enter chooses OK, the default button, unless Cancel has the focus.
    if (!dialogKey(event, command1_, [this] { cancel(); })) Form::keyPressEvent(event);
}

void FieldForm::unloadForm()
{
    // Forgets the dialog without deleting it, so the next load() builds a fresh one. The test
    // keeps a dialog that is not the current one from clearing the pointer to another.
    if (current == this) current.clear();
}

} // namespace orvane::design
