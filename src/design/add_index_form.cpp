// The add-index dialog's layout (in twips), its two lists with their
// buttons, and the append of the index.
#include "design/add_index_form.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "database/engine_call.h"
#include "database/program_state.h"
#include "engine/error.h"
#include "engine/value.h"
#include "platform/twips.h"
#include "platform/ui_service.h"

namespace orvane::design {

using platform::TwipsRect;

namespace {
const QColor kLightGrey(192, 192, 192);
constexpr int kWidth = 7350;
constexpr int kHeight = 3930;

// Returns the control with its own type, so that one statement can create, name, position and
// store it.
template <typename Control>
Control* place(Control* control, const QString& name, const TwipsRect& r)
{
    control->setObjectName(name);
    platform::setGeometryTwips(control, r);
    return control;
}

void inform(const QString& text)
{
    platform::ui().messageBox(text, platform::MsgType::Information);
}

// Throws engine::Error when no database is open, so it has to be called inside tryEngine, as
// activate() and doneClicked() do.
engine::Database& currentDb() { return database::programState().openDb(); }
} // namespace

// Writes each entry as its direction sign and its bracketed name: "+Name" and "-City" become
// "+[Name];-[City];". An entry's first character must be the sign, as addClicked() puts it there.
QString IndexFieldText(const QStringList& entries)
{
    QString text;
    for (const QString& entry : entries)
        text += entry.left(1) + QLatin1Char('[') + entry.mid(1) + QStringLiteral("];");
    return text;
}

// Builds and connects the controls but reads no fields, because cTableName_ is still empty here.
// That waits for activate() at the first showing, by which time the label can have been given the
// table's name.
AddIndexForm::AddIndexForm(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("fAddIndex"));
    setWindowTitle(QStringLiteral("Add Index"));
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kLightGrey);
    setPalette(grey);
    setAutoFillBackground(true);
    setFixedSize(platform::twipsToPixels(kWidth), platform::twipsToPixels(kHeight));

    // Created in tab order.
    cIndexName_ = place(new QLineEdit(this), QStringLiteral("cIndexName"), {360, 360, 2055, 285});
    cFieldList_ = place(new QListWidget(this), QStringLiteral("cFieldList"), {360, 975, 2040, 2370});
    cAddAsc_ = place(new QPushButton(QStringLiteral("&Add (Asc)"), this), QStringLiteral("cAdd_0"),
                     {2520, 1440, 1095, 375});
    cAddDesc_ = place(new QPushButton(QStringLiteral("Add (D&ec)"), this), QStringLiteral("cAdd_1"),
                      {2520, 1920, 1095, 375});
    cRemove_ = place(new QPushButton(QStringLiteral("&Remove"), this), QStringLiteral("cRemove"),
                     {2520, 2400, 1095, 375});
    // Never seen by the user: it carries the name of the table whose fields activate() reads and
    // to which doneClicked() adds the index.
    cTableName_ = place(new QLabel(this), QStringLiteral("cTableName"), {0, 0, 0, 0});
    cTableName_->hide();
    cFields_ = place(new QListWidget(this), QStringLiteral("cFields"), {3720, 960, 2040, 2370});
    cUnique_ = place(new QCheckBox(QStringLiteral("Require &Unique Index Values"), this), QStringLiteral("cUnique"),
                     {480, 3600, 2895, 255});
    cPrimary_ = place(new QCheckBox(QStringLiteral("&Primary Index"), this), QStringLiteral("cPrimary"),
                      {3840, 3600, 1695, 255});
    cDone_ = place(new QPushButton(QStringLiteral("&Done"), this), QStringLiteral("cDone"), {6000, 240, 1095, 375});
    cCancel_ = place(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cCancel"), {6000, 720, 1095, 375});
    auto* label1 = place(new QLabel(QStringLiteral("&Fields in Table"), this), QStringLiteral("Label1"),
                         {360, 720, 1935, 255});
    auto* label2 = place(new QLabel(QStringLiteral("Field&s in Index"), this), QStringLiteral("Label2"),
                         {3720, 720, 1815, 255});
    auto* label3 =
        place(new QLabel(QStringLiteral("&Index Name:"), this), QStringLiteral("Label3"), {360, 120, 2055, 255});
    label1->setBuddy(cFieldList_);
    label2->setBuddy(cFields_);
    label3->setBuddy(cIndexName_);

    for (QListWidget* list : {cFieldList_, cFields_}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSortingEnabled(false);  // cFieldList keeps its order itself (insertSorted)
    }
    cAddAsc_->setEnabled(false);
    cAddDesc_->setEnabled(false);
    cRemove_->setEnabled(false);
    // With automatic defaults off, makeDefault() alone decides which button is the default.
    for (QPushButton* b : {cAddAsc_, cAddDesc_, cRemove_, cDone_, cCancel_}) b->setAutoDefault(false);

    // The flag silences selection changes that the code itself makes, in selectOnly() and around
    // takeItem(). The handlers then run for the user's selections and where they are called
    // directly.
    connect(cFieldList_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!selecting_) fieldListClicked();
    });
    connect(cFields_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!selecting_) fieldsClicked();
    });
    // A double click adds the field ascending. Its first press has already selected the row, and
    // the selection is where addClicked() looks for the field.
    connect(cFieldList_, &QListWidget::itemDoubleClicked, this, [this] { addClicked(0); });
    connect(cFields_, &QListWidget::itemDoubleClicked, this, &AddIndexForm::removeClicked);
    connect(cAddAsc_, &QPushButton::clicked, this, [this] { addClicked(0); });
    connect(cAddDesc_, &QPushButton::clicked, this, [this] { addClicked(1); });
    connect(cRemove_, &QPushButton::clicked, this, &AddIndexForm::removeClicked);
    connect(cIndexName_, &QLineEdit::textChanged, this, &AddIndexForm::indexNameChanged);
    connect(cDone_, &QPushButton::clicked, this, &AddIndexForm::doneClicked);
    connect(cCancel_, &QPushButton::clicked, this, &AddIndexForm::cancelClicked);
}

void AddIndexForm::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    // A window gets a show event each time it is shown again; without the flag the table's fields
    // would be listed a second time.
    if (!activated_) {
        activated_ = true;
        activate();
    }
}

void AddIndexForm::activate()
{
    {
        platform::HourglassPointer busy;
        // A table that cannot be read offers nothing; the user can only
        // cancel.
        std::vector<engine::FieldDef> fields;
        if (!noTable_) (void)database::tryEngine([&] { fields = currentDb().fields(cTableName_->text().toStdString()); });
        // Fields are chosen by type number: those up to and including Text are offered, and higher
        // ones are left out.
        for (const engine::FieldDef& field : fields)
            if (field.type <= engine::type::Text) insertSorted(QString::fromStdString(field.name));
    }
    // The index has no fields yet, so Done stays off until addClicked() or indexNameChanged()
    // finds both a name and a field.
    cDone_->setEnabled(false);
}

void AddIndexForm::insertSorted(const QString& name)
{
    // The list sorts as a sorted list box does, without regard to case.
    int row = 0;
    // Relies on the rows being in order already. The walk passes rows that sort before the name or
    // equal to it: with Age, City and Name listed, "date" passes two rows and goes in at row 2. An
    // empty list gives row 0.
    while (row < cFieldList_->count() && QString::compare(cFieldList_->item(row)->text(), name, Qt::CaseInsensitive) <= 0)
        ++row;
    cFieldList_->insertItem(row, name);
}

// Makes `row` the list's only selection, or clears the selection when `row` is outside the list,
// as -1 is. The click handlers stay silent meanwhile, so a caller that wants their effect must
// call them itself.
void AddIndexForm::selectOnly(QListWidget* list, int row)
{
    selecting_ = true;
    list->clearSelection();
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row);
        list->item(row)->setSelected(true);
    } else {
        list->setCurrentRow(-1);
    }
    selecting_ = false;
}

// Default buttons are to be changed through here, because keyPressEvent() goes by defaultButton_.
// A bare setDefault() would leave the keyboard with the earlier button.
void AddIndexForm::makeDefault(QPushButton* button)
{
    if (defaultButton_) defaultButton_->setDefault(false);
    defaultButton_ = button;
    if (button) button->setDefault(true);
}

void AddIndexForm::fieldListClicked()
{
    // The signal also comes when a selection is lost; there is then no field to act on, and the
    // buttons stay as they are.
    if (cFieldList_->selectedItems().isEmpty()) return;
    cAddAsc_->setEnabled(true);
    cAddDesc_->setEnabled(true);
    cRemove_->setEnabled(false);
    selectOnly(cFields_, -1);
    makeDefault(cAddAsc_);
}

// The counterpart of fieldListClicked(). Selecting in one list clears the other, so the Add
// buttons and Remove are not offered together.
void AddIndexForm::fieldsClicked()
{
    if (cFields_->selectedItems().isEmpty()) return;
    selectOnly(cFieldList_, -1);
    cRemove_->setEnabled(true);
    cAddAsc_->setEnabled(false);
    cAddDesc_->setEnabled(false);
}

// Moves the selected field to the end of the index list, marked "+" for element 0 and "-" for
// element 1, so City added with 1 is listed as "-City". The order of adding becomes the order of
// the fields in the index. As the field leaves the table list, it cannot be added twice.
void AddIndexForm::addClicked(int element)
{
    const QList<QListWidgetItem*> selected = cFieldList_->selectedItems();
    if (selected.isEmpty()) return;
    const QString direction = element == 1 ? QStringLiteral("-") : QStringLiteral("+");
    QListWidgetItem* item = selected.front();
    cFields_->addItem(direction + item->text());
    // Taking out the selected row can move the selection to a neighbour, which must not count as a
    // click.
    selecting_ = true;
    // takeItem() gives up ownership, so the item has to be deleted here. Its text was used above
    // because `item` is invalid from now on.
    delete cFieldList_->takeItem(cFieldList_->row(item));
    selecting_ = false;
    selectOnly(cFieldList_, -1);
    cAddAsc_->setEnabled(false);
    cAddDesc_->setEnabled(false);
    // Done needs both a name and a field. indexNameChanged() makes the same test, so the user may
    // supply them in either order.
    if (cFields_->count() > 0 && !cIndexName_->text().isEmpty()) {
        cDone_->setEnabled(true);
        makeDefault(cDone_);
    }
    cFieldList_->setFocus();
}

// Undoes addClicked(): the field loses its sign and returns to its sorted place in the table list.
// The first table field is then selected, whichever field came back, so that another can be added
// at once.
void AddIndexForm::removeClicked()
{
    const QList<QListWidgetItem*> selected = cFields_->selectedItems();
    if (selected.isEmpty()) return;
    QListWidgetItem* item = selected.front();
    // A copy, since the item is deleted before the name is put back.
    const QString entry = item->text();
    selecting_ = true;
    delete cFields_->takeItem(cFields_->row(item));
    selecting_ = false;
    selectOnly(cFields_, -1);
    insertSorted(entry.mid(1));
    if (cFields_->count() == 0) cDone_->setEnabled(false);
    selectOnly(cFieldList_, 0);
    // selectOnly() raised no click, so the handler is called directly to enable the Add buttons
    // and turn Remove off.
    fieldListClicked();
    cFieldList_->setFocus();
}

void AddIndexForm::indexNameChanged()
{
    if (cFields_->count() > 0 && !cIndexName_->text().isEmpty()) {
        cDone_->setEnabled(true);
        makeDefault(cDone_);
    } else {
        cDone_->setEnabled(false);
    }
}

// Collects the index from the controls and has the engine add it. The window stays open where the
// user can mend the cause here: too long a field text, a primary key that exists already, or too
// many fields. After any other failure the message is shown and the window closes, as it does
// after success.
void AddIndexForm::doneClicked()
{
    engine::IndexDef index;
    index.name = cIndexName_->text().toStdString();
    index.primary = cPrimary_->isChecked();
    index.unique = cUnique_->isChecked();
    QStringList entries;
    for (int i = 0; i < cFields_->count(); ++i) {
        const QString entry = cFields_->item(i)->text();
        entries << entry;
        // The fields go to the engine as listed; no name is read back out of
        // the text, so any character a field name holds is kept.
        index.fields.push_back({entry.mid(1).toStdString(), entry.startsWith(QLatin1Char('-'))});
    }
    // The limit applies to the bracketed text, in which each field takes four characters more than
    // its name. Name and City, both ascending, give "+[Name];+[City];", which is 16 characters. A
    // text exactly at the limit is accepted.
    if (IndexFieldText(entries).size() > kMaxIndexFieldText) {
        inform(QStringLiteral("Too many fields in Index.  Remove some and try again."));
        return;
    }
    const std::string table = cTableName_->text().toStdString();
    const std::optional<database::EngineFailure> failure =
        database::tryEngine([&] { currentDb().addIndex(table, index); });
    if (failure) database::showEngineFailure(QStringLiteral("Error Adding Index: "), *failure);
    const int number = failure ? failure->number : 0;
    if (number == static_cast<int>(engine::ErrorCode::PrimaryKeyExists)) return;  // the user may clear Primary
    if (number == static_cast<int>(engine::ErrorCode::TooManyIndexFields)) {
        selectOnly(cFields_, 0);
        fieldsClicked();  // ready for Remove
        return;
    }
    unload();
}

void AddIndexForm::cancelClicked()
{
    unload();
}

void AddIndexForm::keyPressEvent(QKeyEvent* event)
{
    // The default button changes with use: Add (Asc) after a table field is selected, Done once
    // there is a name and a field. Keys that dialogKey() leaves alone go to the base class.
    if (!dialogKey(event, defaultButton_, [this] { cancelClicked(); })) Form::keyPressEvent(event);
}

} // namespace orvane::design
