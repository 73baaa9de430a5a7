// The navigator's strip, its row set and the action protocol: every action
// runs the validate step, writes or drops the changes, is carried out on
// the row set, and refills the controls and runs the reposition step.
#include "records/record_navigator.h"

#include <QLabel>
#include <QPushButton>

#include "engine/engine.h"
#include "engine/error.h"
#include "platform/twips.h"
#include "platform/ui_service.h"

namespace orvane::records {

using engine::EditMode;

namespace {
QPushButton* makeMoveButton(QWidget* parent, const QString& text, const QString& name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(false);
    return button;
}
} // namespace

EngineFailure RecordNavigator::closedFailure()
{
    return {static_cast<int>(engine::ErrorCode::DatabaseClosed), QStringLiteral("The records of this window are closed.")};
}

RecordNavigator::RecordNavigator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Data1"));
    setAccessibleName(QStringLiteral("Record navigator"));
    first_ = makeMoveButton(this, QStringLiteral("|<"), QStringLiteral("First Record"));
    previous_ = makeMoveButton(this, QStringLiteral("<"), QStringLiteral("Previous Record"));
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("Data1Caption"));
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFrameShape(QFrame::StyledPanel);
    caption_->setAutoFillBackground(true);
    QPalette white = caption_->palette();
    white.setColor(QPalette::Window, Qt::white);
    caption_->setPalette(white);
    next_ = makeMoveButton(this, QStringLiteral(">"), QStringLiteral("Next Record"));
    last_ = makeMoveButton(this, QStringLiteral(">|"), QStringLiteral("Last Record"));

    connect(first_, &QPushButton::clicked, this, [this] { moveButton(engine::Move::First); });
    connect(previous_, &QPushButton::clicked, this, [this] { moveButton(engine::Move::Previous); });
    connect(next_, &QPushButton::clicked, this, [this] { moveButton(engine::Move::Next); });
    connect(last_, &QPushButton::clicked, this, [this] { moveButton(engine::Move::Last); });
    layoutButtons();
}

RecordNavigator::~RecordNavigator() = default;

QString RecordNavigator::caption() const
{
    return caption_->text();
}

void RecordNavigator::setCaption(const QString& caption)
{
    caption_->setText(caption);
    caption_->setAccessibleName(caption);
}

void RecordNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void RecordNavigator::layoutButtons()
{
    // Square buttons, two at each end; the caption takes the middle.
    const int h = height();
    const int w = width();
    const int b = h;
    first_->setGeometry(0, 0, b, h);
    previous_->setGeometry(b, 0, b, h);
    caption_->setGeometry(2 * b, 0, std::max(0, w - 4 * b), h);
    next_->setGeometry(std::max(2 * b, w - 2 * b), 0, b, h);
    last_->setGeometry(std::max(3 * b, w - b), 0, b, h);
}

void RecordNavigator::open(engine::Engine& engine)
{
    rows_.reset();
    rows_ = engine.openRows(databaseName_.toStdString(), connect_.toStdString(), recordSource_.toStdString());
}

void RecordNavigator::moveButton(engine::Move m)
{
    if (auto failure = move(m)) reportFillError(failure->number, failure->text);
}

void RecordNavigator::reportFillError(int number, const QString& text)
{
    if (steps_ && !steps_->dataError(number, text)) return;
    platform::ui().messageBox(text, platform::MsgType::OkOnly);
}

std::optional<EngineFailure> RecordNavigator::act(int action, const std::function<void()>& carryOut)
{
    if (!rows_) return closedFailure();
    bool keep = changed();
    const bool wasChanged = keep;
    if (steps_) steps_->validate(action, keep);
    if (action == Action::Cancel) return std::nullopt;

    // The changes are written as part of the action; a delete removes the
    // record instead.
    if (keep && action != Action::Delete) {
        if (auto failure = writeRecord()) return failure;
    }
    // Dropped changes and an untouched new record go before a move, so that
    // the record left behind is never written by accident.
    bool dropped = false;
    const bool leaves = action < Action::AddNew || action == Action::Find || action == Action::Bookmark;
    if (leaves && !keep && rows_->editMode() != EditMode::None) {
        rows_->cancelUpdate();
        dropped = true;
    }
    if (action == Action::Update && wasChanged) {
        // Either told not to write, or the write above (or the validate
        // step's own) was the update.
        if (keep && steps_) steps_->reposition();
        return std::nullopt;
    }

    std::optional<EngineFailure> failure = database::tryEngine(carryOut);
    if (action == Action::Close) return failure;
    if (failure && !dropped) {
        // A move that failed (past the end) leaves the position as it was;
        // the reposition step still puts the status text right again after
        // the validate step changed it.
        if (action < Action::AddNew && steps_) steps_->reposition();
        return failure;
    }
    fill();
    if (action != Action::Delete && steps_) steps_->reposition();
    return failure;
}

std::optional<EngineFailure> RecordNavigator::move(engine::Move m)
{
    static constexpr int codes[] = {Action::MoveFirst, Action::MovePrevious, Action::MoveNext, Action::MoveLast};
    return act(codes[static_cast<int>(m)], [this, m] { rows_->move(m); });
}

std::optional<EngineFailure> RecordNavigator::addNew()
{
    return act(Action::AddNew, [this] { rows_->addNew(); });
}

std::optional<EngineFailure> RecordNavigator::updateRecord()
{
    // Carried out only when nothing was changed (changes are written by the
    // protocol): the row set gives its own answer, which for a record that is
    // not being edited is a failure, and for an untouched new record stores
    // it empty.
    return act(Action::Update, [this] { rows_->update(); });
}

std::optional<EngineFailure> RecordNavigator::deleteRecord()
{
    return act(Action::Delete, [this] { rows_->deleteCurrent(); });
}

std::optional<EngineFailure> RecordNavigator::findFirst(const QString& condition)
{
    const std::string text = condition.toStdString();
    return act(Action::Find, [this, text] { rows_->findFirst(text); });
}

std::optional<EngineFailure> RecordNavigator::setBookmark(const std::string& bookmark)
{
    return act(Action::Bookmark, [this, bookmark] { rows_->setBookmark(bookmark); });
}

std::optional<EngineFailure> RecordNavigator::requery()
{
    if (!rows_) return closedFailure();
    auto failure = database::tryEngine([this] { rows_->requery(); });
    fill();
    if (steps_) steps_->reposition();
    return failure;
}

std::optional<EngineFailure> RecordNavigator::closeRows()
{
    if (!rows_) return std::nullopt;
    auto failure = act(Action::Close, [this] { rows_->close(); });
    rows_.reset();
    return failure;
}

} // namespace orvane::records
