// The datasheet window's controls and commands; its rows are the model's
// (datasheet_model.h).
#include "records/datasheet_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

#include "database/engine_call.h"
#include "database/program_state.h"
#include "engine/value.h"
#include "platform/banded_scroll_bar_style.h"
#include "platform/mdi.h"
#include "platform/twips.h"
#include "platform/ui_service.h"
#include "records/datasheet_cell_delegate.h"
#include "records/datasheet_model.h"

namespace orvane::records {

namespace MsgType = platform::MsgType;
using database::EngineFailure;

namespace {
// At 1440 twips to the inch and 96 pixels to the inch, 9600 by 6000 twips comes to 640 by 400
// pixels.
constexpr int kDesignedWidth = 9600;   // twips: the window as it first opens
constexpr int kDesignedHeight = 6000;
constexpr int kCountAfterAtMost = 200;  // ms: the count's start when no paint came first

// The brackets let a field name that holds a space, such as Order Date, stand in a condition as
// one name.
QString bracketed(const std::string& name)
{
    return QLatin1Char('[') + QString::fromStdString(name) + QLatin1Char(']');
}

bool isNumberType(int type)
{
    using namespace engine::type;
    return type == Byte || type == Integer || type == Long || type == Currency || type == Single || type == Double ||
           type == BigInt || type == Decimal;
}

void tellUser(const QString& text)
{
    platform::ui().messageBox(text, MsgType::Information);
}
} // namespace

DatasheetWindow::DatasheetWindow(QWidget* parent) : Form(parent)
{
    setObjectName(QStringLiteral("DatasheetWindow"));

    auto* filterLabel = new QLabel(QStringLiteral("F&ilter:"), this);
    filterBox_ = new QLineEdit(this);
    filterBox_->setObjectName(QStringLiteral("FilterBox"));
    filterBox_->setAccessibleName(QStringLiteral("Filter condition"));
    filterBox_->setPlaceholderText(QStringLiteral("a condition, as in Find: City = 'London'"));
    filterLabel->setBuddy(filterBox_);
    filterButton_ = new QPushButton(QStringLiteral("&Filter"), this);
    showAllButton_ = new QPushButton(QStringLiteral("Show &All"), this);
    examplesButton_ = new QToolButton(this);
    examplesButton_->setText(QStringLiteral("&Examples"));
    examplesButton_->setAccessibleName(QStringLiteral("Examples of conditions"));
    examplesButton_->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership of the menu; the button is made its parent so that the
    // menu goes with it. buildExamples() fills it once the fields are known.
    examplesButton_->setMenu(new QMenu(examplesButton_));

    auto* top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(filterBox_, 1);
    top->addWidget(examplesButton_);
    top->addWidget(filterButton_);
    top->addWidget(showAllButton_);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("Datasheet"));
    view_->setWordWrap(false);
    view_->setItemDelegate(new DatasheetCellDelegate(view_));
    platform::drawInBands(view_->verticalScrollBar());
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // Rows one line of the font high, as the program's grids; the size is
    // fixed, so a table of millions of rows costs no measuring.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->verticalHeader()->setMinimumWidth(view_->fontMetrics().horizontalAdvance(QLatin1Char('*')) * 3);
    auto* copy = new QAction(QStringLiteral("Copy"), view_);
    copy->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to focus inside the grid, so Ctrl+C pressed in the filter box still
    // copies that box's text.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view_->addAction(copy);
    connect(copy, &QAction::triggered, this, &DatasheetWindow::copySelection);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("RecordStatus"));
    readOnly_ = new QLabel(this);
    readOnly_->setObjectName(QStringLiteral("ReadOnlyReason"));
    // Stays hidden unless load() finds the model read-only. While it is hidden, the stretch added
    // after it keeps the buttons at the right edge.
    readOnly_->hide();
    newButton_ = new QPushButton(QStringLiteral("&New Record"), this);
    deleteButton_ = new QPushButton(QStringLiteral("&Delete Record"), this);
    copyButton_ = new QPushButton(QStringLiteral("&Copy"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_);
    bottom->addWidget(readOnly_, 1);
    bottom->addStretch();
    bottom->addWidget(newButton_);
    bottom->addWidget(deleteButton_);
    bottom->addWidget(copyButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);

    connect(filterBox_, &QLineEdit::returnPressed, this, &DatasheetWindow::applyFilter);
    connect(filterButton_, &QPushButton::clicked, this, &DatasheetWindow::applyFilter);
    connect(showAllButton_, &QPushButton::clicked, this, &DatasheetWindow::showAll);
    connect(newButton_, &QPushButton::clicked, this, &DatasheetWindow::goToNewRecord);
    connect(deleteButton_, &QPushButton::clicked, this, &DatasheetWindow::deleteSelected);
    connect(copyButton_, &QPushButton::clicked, this, &DatasheetWindow::copySelection);
}

// The model is a member and is destroyed before the base class deletes the child widgets, the view
// among them. Detaching it here makes the view let go of the model while both still exist.
DatasheetWindow::~DatasheetWindow()
{
    view_->setModel(nullptr);
}

// Builds the model first, since its constructor opens the row sets and may throw; on failure the
// user is told, the window unloads itself and false comes back before any control has been tied to
// a model. Meant to run once per window: buildExamples() appends to its list and the connections
// add up, so a second call would double them.
bool DatasheetWindow::load(const QString& table)
{
    platform::HourglassPointer busy;
    database::ProgramState& state = database::programState();
    table_ = table;
    auto failure = database::tryEngine([&] {
        engine::Database& db = state.openDb();
        model_ = std::make_unique<DatasheetModel>(state.currentDbName, QString::fromStdString(db.connectString()),
                                                  table);
    });
    if (failure) {
        tellUser(failure->text);
        unload();
        return false;
    }
    // Must come before the connection to selectionModel() below, because setting a model gives the
    // view a new selection model and a connection made to the earlier one would never report a
    // move.
    view_->setModel(model_.get());
    view_->setAccessibleName(QStringLiteral("Records of ") + table);
    connect(model_.get(), &DatasheetModel::failed, this, [](const EngineFailure& f) { tellUser(f.text); });
    connect(model_.get(), &DatasheetModel::countChanged, this, &DatasheetWindow::showStatus);
    connect(model_.get(), &QAbstractItemModel::modelReset, this, &DatasheetWindow::showStatus);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, &DatasheetWindow::showStatus);
    view_->horizontalHeader()->setSectionsClickable(true);
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, &DatasheetWindow::sortByColumn);

    QString caption = QStringLiteral("Datasheet: ") + table;
    if (model_->readOnly()) {
        // Said before anything is typed: the reason, and no change commands.
        caption += QStringLiteral(" (read-only)");
        readOnly_->setText(model_->readOnlyReason());
        readOnly_->show();
        view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // showStatus() sets this button again whenever the status changes, so it tests readOnly()
        // as well; the delete button is not touched after this.
        newButton_->setEnabled(false);
        deleteButton_->setEnabled(false);
    }
    setWindowTitle(caption);
    buildExamples();
    if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, 0));
    // Moving the current cell already updates the status through currentChanged; this call covers
    // a table with no row to move to.
    showStatus();

    QMdiSubWindow* frame = platform::mdi().addChild(this);
    if (frame) {
        const platform::TwipsRect placed = platform::windowRectTwips(this);
        // Keeps the corner the frame was given and changes only the size; placeNewChild() runs
        // afterwards, when the size is final.
        platform::setWindowRectTwips(this, {placed.left, placed.top, kDesignedWidth, kDesignedHeight});
        platform::mdi().placeNewChild(frame);
    } else {
        resize(platform::twipsToPixels(kDesignedWidth), platform::twipsToPixels(kDesignedHeight));
        show();
    }
    view_->setFocus();
    // The count starts once the first screen is painted (or after a moment,
    // for a window not painted at once), so that its reads do not compete
    // with the first screen's.
    view_->viewport()->installEventFilter(this);
    // Both this timer and the first paint may call startCounting(); whichever comes second does no
    // harm, as the model ignores the call while a count runs or once the number is known. Having
    // the window as context cancels the timer if the window is destroyed first.
    QTimer::singleShot(kCountAfterAtMost, this, [this] { if (model_) model_->startCounting(); });
    return true;
}

// Waits for the grid's first paint and then removes itself, so later paints cost nothing extra.
// The event is passed on, not consumed, or the first screen would not be drawn.
bool DatasheetWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && view_ && watched == view_->viewport()) {
        view_->viewport()->removeEventFilter(this);
        // A filter sees the event before the viewport does, so a direct call would start the count
        // ahead of the painting. Queued, it runs after control is back in the event loop.
        QMetaObject::invokeMethod(this, [this] { if (model_) model_->startCounting(); }, Qt::QueuedConnection);
    }
    return Form::eventFilter(watched, event);
}

// Takes the first field of each kind: text, number, date. For fields ID (Long) and City (Text) the
// list is [City] = 'London', [City] Like 'A*', [ID] > 100, [ID] Between 10 And 20, [ID] Is Null.
// Order matters, because applyFilter() quotes the first entry when a condition is refused.
void DatasheetWindow::buildExamples()
{
    // Conditions over the table's own fields, so that one click gives a
    // condition that reads and needs only its value changed.
    const auto& fields = model_->fields();
    for (const engine::FieldDef& f : fields) {
        const QString name = bracketed(f.name);
        if (f.type == engine::type::Text || f.type == engine::type::Memo) {
            examples_ << name + QStringLiteral(" = 'London'") << name + QStringLiteral(" Like 'A*'");
            break;
        }
    }
    for (const engine::FieldDef& f : fields) {
        if (isNumberType(f.type)) {
            examples_ << bracketed(f.name) + QStringLiteral(" > 100")
                      << bracketed(f.name) + QStringLiteral(" Between 10 And 20");
            break;
        }
    }
    for (const engine::FieldDef& f : fields) {
        if (f.type == engine::type::DateTime) {
            // The date is written month first; with 31 in second place it cannot be misread as day
            // first.
            examples_ << bracketed(f.name) + QStringLiteral(" >= #1/31/1994#");
            break;
        }
    }
    // A null test suits a field of whatever type, so a table with no text, number or date field
    // still gets one example.
    if (!fields.empty()) examples_ << bracketed(fields.front().name) + QStringLiteral(" Is Null");
    QMenu* menu = examplesButton_->menu();
    for (const QString& example : examples_) {
        QAction* action = menu->addAction(example);
        // Choosing an example only fills the box; nothing is filtered until the user presses Enter
        // or the button, which leaves time to change the value. The text is captured by copy
        // because the loop variable is gone by then.
        connect(action, &QAction::triggered, this, [this, example] {
            filterBox_->setText(example);
            filterBox_->setFocus();
        });
    }
}

// Hands the box's text to the model, where empty text means no filter. A refused condition returns
// early: the filter in force, the rows and the current cell stay as they were, and the box keeps
// the typed text for correction.
void DatasheetWindow::applyFilter()
{
    if (!model_) return;
    platform::HourglassPointer busy;
    if (auto failure = model_->setFilter(filterBox_->text())) {
        QString text = failure->text;
        if (!examples_.isEmpty()) text += QStringLiteral("\r\rExample: ") + examples_.front();
        tellUser(text);
        return;
    }
    if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, 0));
    showStatus();
}

void DatasheetWindow::showAll()
{
    filterBox_->clear();
    applyFilter();
}

// Clicks on one header go through three states. With no sort in force, clicking column 2 sorts it
// ascending; a second click finds it is the sort column and turns to descending; a third passes
// -1, the table's own order. Clicking another column starts again at ascending.
void DatasheetWindow::sortByColumn(int column)
{
    if (!model_) return;
    int to = column;
    bool descending = false;
    if (column == model_->sortColumn()) {
        if (model_->sortDescending()) to = -1;
        else descending = true;
    }
    platform::HourglassPointer busy;
    if (auto failure = model_->sortBy(to, descending)) tellUser(failure->text);
    QHeaderView* header = view_->horizontalHeader();
    // The arrow is set from the model's state and not from the order asked for, so after a refused
    // sort it still shows the order in force.
    header->setSortIndicatorShown(model_->sortColumn() >= 0);
    header->setSortIndicator(model_->sortColumn(), model_->sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, std::max(0, column)));
    showStatus();
}

// Rows count from 0 and the text from 1: row 0 of 250 reads "Record 1 of 250", and no current cell
// reads as record 0. Until the background count ends the total is an ellipsis.
void DatasheetWindow::showStatus()
{
    if (!model_) return;
    const auto count = model_->recordCount();
    const QString total = count ? QString::number(*count) : QStringLiteral("…");
    const int row = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
    QString text;
    if (row >= 0 && model_->isNewRecordRow(row))
        text = QStringLiteral("New Record (%1 records)").arg(total);
    else
        text = QStringLiteral("Record %1 of %2").arg(row >= 0 ? QString::number(row + 1) : QStringLiteral("0"), total);
    if (!model_->filter().isEmpty()) text += QStringLiteral(" (filtered)");
    status_->setText(text);
    // The new record's row is found from the count, so the command has to wait until the count is
    // known.
    newButton_->setEnabled(!model_->readOnly() && count.has_value());
}

void DatasheetWindow::goToNewRecord()
{
    if (!model_ || !model_->recordCount() || model_->readOnly()) return;
    // Looks for the first column that can be typed in, judged by row 0; in an empty writable table
    // that is the new record itself. If no column is editable, column 0 is used.
    int column = 0;
    while (column < model_->columnCount() && !(model_->flags(model_->index(0, column)) & Qt::ItemIsEditable)) ++column;
    // Records fill rows 0 to count - 1, so the count is itself the new record's row: with 250
    // records it is row 250.
    const QModelIndex at = model_->index(*model_->recordCount(), column < model_->columnCount() ? column : 0);
    view_->setCurrentIndex(at);
    view_->scrollTo(at);
    view_->setFocus();
}

// The set merges overlapping ranges and returns the rows in ascending order, which
// deleteSelected() relies on when it takes the first as the lowest. With nothing selected, the
// current cell's row stands in.
std::vector<int> DatasheetWindow::selectedRows() const
{
    std::set<int> rows;
    for (const QItemSelectionRange& range : view_->selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            rows.insert(r);
            // Keeps a selection of millions of rows from being listed in full. The break leaves
            // only the inner loop, so each further range can still add one row.
            if (static_cast<int>(rows.size()) > kMostRecordsAtOnce) break;
        }
    }
    if (rows.empty() && view_->currentIndex().isValid()) rows.insert(view_->currentIndex().row());
    return {rows.begin(), rows.end()};
}

std::vector<int> DatasheetWindow::selectedColumns() const
{
    std::set<int> columns;
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        for (int c = range.left(); c <= range.right(); ++c) columns.insert(c);
    if (columns.empty() && view_->currentIndex().isValid()) columns.insert(view_->currentIndex().column());
    // In the order the user sees them.
    std::vector<int> out(columns.begin(), columns.end());
    // The set holds model column numbers, while the header may show them in another order: if
    // column 2 is shown first, 0, 1, 2 becomes 2, 0, 1.
    std::sort(out.begin(), out.end(), [this](int a, int b) {
        return view_->horizontalHeader()->visualIndex(a) < view_->horizontalHeader()->visualIndex(b);
    });
    return out;
}

void DatasheetWindow::deleteSelected()
{
    if (!model_ || model_->readOnly()) return;
    std::vector<int> rows = selectedRows();
    // The new record's row holds nothing stored to delete. If it was the only row selected, the
    // command ends here without a question.
    std::erase_if(rows, [this](int r) { return model_->isNewRecordRow(r); });
    if (rows.empty()) return;
    if (static_cast<int>(rows.size()) > kMostRecordsAtOnce) {
        tellUser(QStringLiteral("Select at most %1 records to delete at once.").arg(kMostRecordsAtOnce));
        return;
    }
    const QString question = rows.size() == 1 ? QStringLiteral("Delete Current Record?")
                                              : QStringLiteral("Delete %1 Records?").arg(rows.size());
    if (platform::ui().messageBox(question, MsgType::YesNo | MsgType::Exclamation) != platform::Answer::Yes) return;
    platform::HourglassPointer busy;
    const int first = rows.front();
    if (auto failure = model_->deleteRows(rows)) tellUser(failure->text);
    const int last = model_->rowCount() - 1;
    // Returns to the lowest deleted position, where the next remaining record has moved up: after
    // rows 3 and 5 go, row 3 shows what was row 4. If the end was deleted, the last row is taken
    // instead.
    if (last >= 0) view_->setCurrentIndex(model_->index(std::min(first, last), std::max(0, view_->currentIndex().column())));
    showStatus();
}

void DatasheetWindow::copySelection()
{
    if (!model_) return;
    const std::vector<int> rows = selectedRows();
    if (rows.empty()) return;
    if (static_cast<int>(rows.size()) > kMostRecordsAtOnce) {
        tellUser(QStringLiteral("Select at most %1 records to copy at once.").arg(kMostRecordsAtOnce));
        return;
    }
    platform::HourglassPointer busy;
    // Copies every chosen row crossed with every chosen column, so single cells at row 1, column 0
    // and row 3, column 2 give four cells, not two.
    QApplication::clipboard()->setText(model_->copyText(rows, selectedColumns()));
}

} // namespace orvane::records

void OpenDatasheetWindow(const QString& table)
{
    auto* window = new orvane::records::DatasheetWindow();
    // The result can be ignored because nothing here uses the window afterwards; after a failed
    // load it must not be used.
    window->load(table);  // a window that fails to load has told the user and closed itself
}
