// The database window's layout (in twips), its commands, its size rules and
// its closing.
#include "catalogue/db_form.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <cmath>

#include "catalogue/table_list.h"
#include "database/engine_call.h"
#include "database/program_state.h"
#include "design/table_design.h"
#include "platform/forms.h"
#include "platform/main_window.h"
#include "platform/mdi.h"
#include "platform/read_only_note.h"
#include "platform/twips.h"
#include "platform/ui_service.h"
#include "records/datasheet_window.h"
#include "records/record_window.h"

namespace orvane::catalogue {

namespace MsgType = platform::MsgType;
using platform::TwipsRect;

namespace {
const QColor kLightGrey(192, 192, 192);
const QString kMainTag = QStringLiteral("Main");
const QString kDatabaseTag = QStringLiteral("Database");
constexpr int kDesignedWidth = 4275;
constexpr int kDesignedHeight = 4470;
constexpr int kMinimumWidth = 2000;
constexpr int kMinimumHeight = 2070;
constexpr int kListLeft = 420;
constexpr int kListTop = 840;
constexpr int kListMargin = 120;

// Pixels that make at least `twips` (rounding to the nearest pixel could
// give a size just under the minimum, which would then be corrected again).
int pixelsAtLeast(int twips)
{
    return static_cast<int>(std::ceil(twips * platform::logicalDpi() / platform::kTwipsPerInch));
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, int left)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    platform::setGeometryTwips(button, {left, 480, 915, 375});
    return button;
}

void noTableSelected(const QString& text = QStringLiteral("No Table Selected"))
{
    platform::ui().messageBox(text, MsgType::Information);
}
} // namespace

DbForm::DbForm(QWidget* parent) : Form(parent)
{
    setObjectName(QStringLiteral("dbForm"));
    setWindowTitle(QStringLiteral("dbForm"));
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kLightGrey);
    setPalette(grey);
    setAutoFillBackground(true);

    // Created in tab order: the label, the list, New, Design, Delete, Open.
    label1_ = new QLabel(QStringLiteral("&Tables:"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    QFont labelFont = label1_->font();
    labelFont.setPointSize(12);
    label1_->setFont(labelFont);
    platform::setGeometryTwips(label1_, {120, 120, 2415, 435});

    list1_ = new QListWidget(this);
    list1_->setObjectName(QStringLiteral("List1"));
    list1_->setSelectionMode(QAbstractItemView::SingleSelection);
    list1_->setSortingEnabled(false);
    list1_->setAccessibleName(QStringLiteral("Tables"));
    platform::setGeometryTwips(list1_, {kListLeft, kListTop, 3615, 3150});
    label1_->setBuddy(list1_);
    readOnlyNote_ = platform::makeReadOnlyNote(this, {2600, 120, 1500, 330});

    command1_ = makeButton(this, QStringLiteral("Command1"), QStringLiteral("&New"), 420);
    command3_ = makeButton(this, QStringLiteral("Command3"), QStringLiteral("&Open"), 1320);
    command4_ = makeButton(this, QStringLiteral("Command4"), QStringLiteral("&Design"), 2220);
    command2_ = makeButton(this, QStringLiteral("Command2"), QStringLiteral("De&lete"), 3120);
    command4_->setDefault(true);
    setTabOrder(list1_, command1_);
    setTabOrder(command1_, command4_);
    setTabOrder(command4_, command2_);
    setTabOrder(command2_, command3_);

    connect(command1_, &QPushButton::clicked, this, &DbForm::newTable);
    connect(command3_, &QPushButton::clicked, this, &DbForm::openTable);
    connect(command4_, &QPushButton::clicked, this, &DbForm::designTable);
    connect(command2_, &QPushButton::clicked, this, &DbForm::deleteTable);
    connect(list1_, &QListWidget::itemDoubleClicked, this, &DbForm::designTable);

    // The list's commands again, with the datasheet beside the record window.
    tableMenu_ = new QMenu(this);
    tableMenu_->addAction(QStringLiteral("&Open"), this, &DbForm::openTable);
    tableMenu_->addAction(QStringLiteral("Open as D&atasheet"), this, &DbForm::openDatasheet);
    tableMenu_->addAction(QStringLiteral("&Design"), this, &DbForm::designTable);
    tableMenu_->addAction(QStringLiteral("De&lete"), this, &DbForm::deleteTable);
    list1_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list1_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QListWidgetItem* item = list1_->itemAt(at)) list1_->setCurrentItem(item);
        tableMenu_->popup(list1_->viewport()->mapToGlobal(at));
    });

    // Load: the tag; the place is set once the window is in the MDI area.
    setTag(kDatabaseTag);
}

void DbForm::showAsChild()
{
    QMdiSubWindow* frame = platform::mdi().addChild(this);
    if (frame) frame->installEventFilter(this);
    platform::setWindowRectTwips(this, {0, 0, kDesignedWidth, kDesignedHeight});
    platform::mdi().placeNewChild(frame);
}

QString DbForm::selectedTable() const
{
    const QListWidgetItem* item = list1_->currentRow() >= 0 ? list1_->item(list1_->currentRow()) : nullptr;
    return item ? item->text() : QString();
}

void DbForm::newTable()
{
    NewTableDesign();
}

void DbForm::openTable()
{
    if (list1_->currentRow() < 0) {
        noTableSelected();
        return;
    }
    const QString table = selectedTable();
    if (QLabel* slot = platform::mainWindow().tableName) slot->setText(table);
    // The record window reports its own failures; nothing more is said here.
    try {
        OpenRecordWindow(table);
    } catch (...) {
    }
}

void DbForm::openDatasheet()
{
    if (list1_->currentRow() < 0) {
        noTableSelected();
        return;
    }
    OpenDatasheetWindow(selectedTable());
}

void DbForm::designTable()
{
    if (list1_->currentRow() < 0) {
        noTableSelected();
        return;
    }
    if (!OpenTableDesign(selectedTable()))
        platform::ui().messageBox(QStringLiteral("Could Not Open Table Design Window."), MsgType::Information);
}

void DbForm::deleteTable()
{
    if (list1_->currentRow() < 0) {
        noTableSelected(QStringLiteral("No Table Selected:  You must select a table before it can be deleted"));
        return;
    }
    const QString table = selectedTable();
    const QString question =
        QStringLiteral("Are You Sure You Want To Delete Table:  ") + QLatin1Char('"') + table + QStringLiteral("\"?");
    if (platform::ui().messageBox(question, MsgType::OkCancel | MsgType::Question) != platform::Answer::Ok) return;

    database::ProgramState& state = database::programState();
    if (auto failure = database::tryEngine([&] {
            state.openDb().deleteTable(table.toStdString());
        })) {
        database::showEngineFailure(QStringLiteral("Could Not Delete Table:"), *failure);
        return;
    }
    if (auto failure = database::tryEngine([] { RefreshTableList(); }))
        database::showEngineFailure(kCouldNotReadTables, *failure);
}

void DbForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        (focused && focused->parentWidget() == this ? focused : command4_)->click();
        return;
    }
    Form::keyPressEvent(event);
}

bool DbForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mdiFrame() && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        keepMinimumSize();
    return Form::eventFilter(watched, event);
}

void DbForm::resizeEvent(QResizeEvent* event)
{
    Form::resizeEvent(event);
    fitList();
}

void DbForm::keepMinimumSize()
{
    QMdiSubWindow* frame = mdiFrame();
    if (!frame || frame->isMinimized() || frame->isMaximized()) return;
    if (platform::pixelsToTwips(frame->width()) < kMinimumWidth) frame->resize(pixelsAtLeast(kMinimumWidth), frame->height());
    if (platform::pixelsToTwips(frame->height()) < kMinimumHeight)
        frame->resize(frame->width(), pixelsAtLeast(kMinimumHeight));
}

void DbForm::showChangeRights(const database::ChangeRights& rights)
{
    command1_->setEnabled(rights.createTables);
    command2_->setEnabled(rights.deleteTables);
    const bool forbidden = !rights.createTables || !rights.deleteTables;
    platform::setReadOnlyNote(readOnlyNote_, forbidden ? rights.reason : QString());
    for (QPushButton* b : {command1_, command2_}) b->setToolTip(b->isEnabled() ? QString() : rights.reason);
}

void DbForm::fitList()
{
    const QMdiSubWindow* frame = mdiFrame();
    if (frame && frame->isMinimized()) return;
    const QSize client = platform::clientSizeTwips(this);
    TwipsRect r = platform::geometryTwips(list1_);
    r.left = kListLeft;
    r.top = kListTop;
    r.width = std::max(0, client.width() - kListMargin - kListLeft);
    r.height = std::max(0, client.height() - kListMargin - kListTop);
    platform::setGeometryTwips(list1_, r);
}

void DbForm::unloadForm()
{
    database::ProgramState& state = database::programState();
    state.closeCurrentDb();
    if (state.databaseWindow == this) state.databaseWindow.clear();

    // Every other window of the program goes too, by position; a window that
    // refuses to close stops the walk.
    platform::FormCollection& loaded = platform::forms();
    int last = loaded.count() - 1;
    int i = 0;
    while (i <= last) {
        const QString tag = loaded.tagAt(i);
        if (tag == kMainTag || tag == kDatabaseTag) {
            ++i;
            continue;
        }
        const int before = loaded.count();
        loaded.requestClose(i);
        if (loaded.count() == before) break;
        --last;
    }
}

} // namespace orvane::catalogue
