// The table design window's layout (in twips), its size rules and its
// commands: add a field, add an index, delete the selected index.
#include "design/table_form.h"

#include <QEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <cmath>

#include "database/engine_call.h"
#include "database/program_state.h"
#include "design/add_index_form.h"
#include "design/field_form.h"
#include "design/new_table.h"
#include "design/structure_display.h"
#include "design/table_fields.h"
#include "platform/grid.h"
#include "platform/main_window.h"
#include "platform/mdi.h"
#include "platform/read_only_note.h"
#include "platform/twips.h"
#include "platform/ui_service.h"

namespace orvane::design {

namespace MsgType = platform::MsgType;
using platform::TwipsRect;

namespace {
constexpr int kDesignedWidth = 8475;
constexpr int kDesignedHeight = 6075;
constexpr int kTopInClientArea = 330;
constexpr int kGridLeft = 600;
// The right edge of the second button column plus 240, and the bottom of
// Grid2 plus 500.
constexpr int kMinimumWidth = 3015 + 240;
constexpr int kMinimumHeight = 4200 + 1335 + 500;

int pixelsAtLeast(int twips)
{
    return static_cast<int>(std::ceil(twips * platform::logicalDpi() / platform::kTwipsPerInch));
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, const TwipsRect& r)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    platform::setGeometryTwips(label, r);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, const TwipsRect& r)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    platform::setGeometryTwips(button, r);
    return button;
}

platform::Grid* makeGrid(QWidget* parent, const QString& name, int cols, const TwipsRect& r)
{
    auto* grid = new platform::Grid(2, cols, parent);
    grid->setObjectName(name);
    platform::setGeometryTwips(grid, r);
    return grid;
}

void inform(const QString& text)
{
    platform::ui().messageBox(text, MsgType::Information);
}

// The add-field dialog is discarded unless an add failed: then it stays
// hidden with its entries for the next "Add Field".
void discard(FieldForm* dialog)
{
    if (dialog) dialog->unload();
}
} // namespace

TableForm::TableForm(QWidget* parent) : Form(parent)
{
    setObjectName(QStringLiteral("TableForm"));
    setWindowTitle(QStringLiteral("TableForm"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // Created in tab order.
    label3_ = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Field&s:"), {120, 240, 1215, 375});
    grid1_ = makeGrid(this, QStringLiteral("Grid1"), 4, {kGridLeft, 1080, 7335, 1935});
    label3_->setBuddy(grid1_);
    command1_ = makeButton(this, QStringLiteral("Command1"), QStringLiteral("&Add"), {600, 720, 1215, 375});
    label1_ = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("&Indexes:"), {120, 3360, 1215, 375});
    grid2_ = makeGrid(this, QStringLiteral("Grid2"), 5, {kGridLeft, 4200, 7335, 1335});
    label1_->setBuddy(grid2_);
    command4_ = makeButton(this, QStringLiteral("Command4"), QStringLiteral("A&dd"), {600, 3840, 1215, 375});
    command5_ = makeButton(this, QStringLiteral("Command5"), QStringLiteral("Dele&te"), {1800, 3840, 1215, 375});
    readOnlyNote_ = platform::makeReadOnlyNote(this, {1920, 720, 5955, 375});
    tableName_ = makeLabel(this, QStringLiteral("TableName"), QString(), {0, 0, 0, 0});
    tableName_->hide();
    setTabOrder(grid1_, command1_);
    setTabOrder(command1_, grid2_);
    setTabOrder(grid2_, command4_);
    setTabOrder(command4_, command5_);

    connect(command1_, &QPushButton::clicked, this, &TableForm::addField);
    connect(command4_, &QPushButton::clicked, this, &TableForm::addIndex);
    connect(command5_, &QPushButton::clicked, this, &TableForm::deleteIndex);

    setTag(kTableTag);
}

void TableForm::showAsChild()
{
    QMdiSubWindow* frame = platform::mdi().addChild(this);
    if (frame) frame->installEventFilter(this);
    const TwipsRect placed = platform::windowRectTwips(this);
    platform::setWindowRectTwips(this, {placed.left, kTopInClientArea, kDesignedWidth, kDesignedHeight});
    platform::mdi().placeNewChild(frame);
    if (const auto& db = database::programState().currentDb) showChangeRights(database::changeRightsOf(*db));
}

void TableForm::showChangeRights(const database::ChangeRights& rights)
{
    // A new table is made by its first field.
    command1_->setEnabled(tableCreated_ ? rights.addFields : rights.createTables);
    command4_->setEnabled(rights.addIndexes);
    command5_->setEnabled(rights.deleteIndexes);
    const bool forbidden = !command1_->isEnabled() || !command4_->isEnabled() || !command5_->isEnabled();
    platform::setReadOnlyNote(readOnlyNote_, forbidden ? rights.reason : QString());
    for (QPushButton* b : {command1_, command4_, command5_}) b->setToolTip(b->isEnabled() ? QString() : rights.reason);
}

QString TableForm::designedTable() const
{
    return tableCreated_ ? tableName_->text() : windowTitle().mid(kCaptionPrefix.size());
}

void TableForm::setExistingTable(const QString& table)
{
    setWindowTitle(kCaptionPrefix + table);
    tableName_->setText(table);
    tableCreated_ = true;
}

void TableForm::setNewTable(const QString& table)
{
    setWindowTitle(kCaptionPrefix + table);
    tableName_->setText(kNewTableMarker);
    tableCreated_ = false;
}

void TableForm::addField()
{
    QPointer<FieldForm> dialog = FieldForm::load();
    dialog->setWindowTitle(QStringLiteral("Add Field"));
    platform::ui().showModal(dialog);
    // Closed from its frame, the dialog is gone: nothing was entered.
    if (!dialog || !dialog->accepted()) {
        discard(dialog);
        return;
    }
    const FieldForm::Entry entry = dialog->entry();
    if (!tableCreated_) {
        const QString name = windowTitle().mid(kCaptionPrefix.size());
        if (!CreateTableWithField(name, entry.name, entry.type, entry.size, entry.counter)) {
            unload();
            return;
        }
        setExistingTable(name);
    } else if (!AddFieldToTable(tableName_->text(), entry.name, entry.type, entry.size, entry.counter)) {
        inform(QStringLiteral("Could Not Add Field."));
        return;
    }
    if (!FillFieldGrid(*this, tableName_->text()))
        inform(QStringLiteral("Error While Refreshing Table Information.  Data displayed may be incorrect."));
    discard(dialog);
}

void TableForm::addIndex()
{
    QPointer<AddIndexForm> dialog = new AddIndexForm(platform::mainWindow().window);
    dialog->cTableName()->setText(tableName_->text());
    // A table not created yet has no fields to offer, even when another
    // table of the marker's name exists.
    if (!tableCreated_) dialog->setNoTable();
    platform::ui().showModal(dialog);
    if (dialog) dialog->unload();
    if (!tableCreated_) return;  // nothing to show yet
    database::EngineFailure failure;
    if (!FillIndexGrid(*this, tableName_->text(), &failure)) database::showEngineFailure(kCouldNotOpenTable, failure);
}

void TableForm::deleteIndex()
{
    grid2_->setCol(1);
    const QString index = grid2_->text();
    if (index.isEmpty()) {
        inform(QStringLiteral("No Index Selected:  You must select a index before it can be deleted"));
        return;
    }
    const QString question =
        QStringLiteral("Are You Sure You Want To Delete Index:  ") + QLatin1Char('"') + index + QStringLiteral("\"?");
    if (platform::ui().messageBox(question, MsgType::OkCancel | MsgType::Question) != platform::Answer::Ok) return;

    const QString table = tableName_->text();
    if (auto failure = database::tryEngine([&] {
            database::programState().openDb().deleteIndex(table.toStdString(), index.toStdString());
        })) {
        database::showEngineFailure(QStringLiteral("Could Not Delete Index:  ") + QLatin1Char('"') + index, *failure);
        return;
    }
    database::EngineFailure failure;
    if (!FillIndexGrid(*this, table, &failure))
        database::showEngineFailure(
            QStringLiteral("Error While Attempting To Refresh Table Info.    Displayed Information May be Incorrect:"),
            failure);
}

bool TableForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mdiFrame() && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        keepMinimumSize();
    return Form::eventFilter(watched, event);
}

void TableForm::resizeEvent(QResizeEvent* event)
{
    Form::resizeEvent(event);
    fitGrids();
}

void TableForm::keepMinimumSize()
{
    QMdiSubWindow* frame = mdiFrame();
    if (!frame || frame->isMinimized() || frame->isMaximized()) return;
    if (platform::pixelsToTwips(frame->width()) < kMinimumWidth)
        frame->resize(pixelsAtLeast(kMinimumWidth), frame->height());
    if (platform::pixelsToTwips(frame->height()) < kMinimumHeight)
        frame->resize(frame->width(), pixelsAtLeast(kMinimumHeight));
}

void TableForm::fitGrids()
{
    const QMdiSubWindow* frame = mdiFrame();
    if (frame && frame->isMinimized()) return;
    const int width = std::max(0, platform::clientSizeTwips(this).width() - 2 * kGridLeft);
    for (platform::Grid* grid : {grid1_, grid2_}) {
        TwipsRect r = platform::geometryTwips(grid);
        r.width = width;
        platform::setGeometryTwips(grid, r);
    }
}

} // namespace orvane::design
