// The UI service over Qt's dialogs.
#include "platform/qt_ui.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

namespace orvane::platform {

namespace {

// The order of these in a list matters: messageBox picks the default button by its position.
struct ButtonSpec {
    QMessageBox::StandardButton button;
    int answer;
};

// Never returns an empty list, which messageBox relies on when it takes the front button.
std::vector<ButtonSpec> buttonsOf(int type)
{
    using B = QMessageBox;
    // Only the low three bits choose the set, so icon bits in the same number do not disturb it.
    switch (type & 7) {
    case MsgType::OkCancel: return {{B::Ok, Answer::Ok}, {B::Cancel, Answer::Cancel}};
    case MsgType::AbortRetryIgnore:
        return {{B::Abort, Answer::Abort}, {B::Retry, Answer::Retry}, {B::Ignore, Answer::Ignore}};
    case MsgType::YesNoCancel: return {{B::Yes, Answer::Yes}, {B::No, Answer::No}, {B::Cancel, Answer::Cancel}};
    case MsgType::YesNo: return {{B::Yes, Answer::Yes}, {B::No, Answer::No}};
    case MsgType::RetryCancel: return {{B::Retry, Answer::Retry}, {B::Cancel, Answer::Cancel}};
    default: return {{B::Ok, Answer::Ok}};
    }
}

QMessageBox::Icon iconOf(int type)
{
    switch (type & 0x70) {
    case MsgType::Critical: return QMessageBox::Critical;
    case MsgType::Question: return QMessageBox::Question;
    case MsgType::Exclamation: return QMessageBox::Warning;
    case MsgType::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Qt's pattern form: "*.*" means every file, patterns separated by blanks.
QString nameFilterOf(const FileFilter& f)
{
    // A filter "Access (*.mdb)" with the patterns *.mdb and *.mde comes out as "Access (*.mdb
    // *.mde)".
    QStringList patterns;
    for (const QString& p : f.patterns) patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
    const QString joined = patterns.join(QLatin1Char(' '));
    // Qt reads the patterns from the last parenthesis: one that the
    // description already ends with ("Access (*.mdb)") gives way to the
    // true patterns.
    QString description = f.description;
    static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^()]*\\)$"));
    description.remove(trailingGroup);
    return description + QStringLiteral(" (") + joined + QLatin1Char(')');
}

// Hides the loop's window or notices its deletion, then ends the loop.
class ModalWatcher : public QObject {
public:
    ModalWatcher(QWidget* form, QEventLoop* loop) : loop_(loop)
    {
        form->installEventFilter(this);
        // With the loop as context, the connection ends with the loop, so a form destroyed later
        // calls nothing.
        connect(form, &QObject::destroyed, loop, &QEventLoop::quit);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Returning false below lets the form handle the event itself as well.
        if (e->type() == QEvent::Hide) loop_->quit();
        return false;
    }

private:
    QEventLoop* loop_;
};

} // namespace

QString QtUi::displayText(const QString& text)
{
    QString out = text;
    // Pairs go first; the other way round "\r\n" would turn into two line breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

int QtUi::messageBox(const QString& text, int type, const QString& title)
{
    QMessageBox box(iconOf(type), title, displayText(text), QMessageBox::NoButton, parent_);
    // Left to itself Qt guesses the format, and a message containing tags could be shown as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    const std::vector<ButtonSpec> buttons = buttonsOf(type);
    for (const ButtonSpec& b : buttons) box.addButton(b.button);
    const std::size_t defaultIndex = (type & MsgType::DefaultButton3) ? 2 : (type & MsgType::DefaultButton2) ? 1 : 0;
    // A third default on a Yes/No box gives index 2 with two buttons, so none is set here and Qt
    // chooses.
    if (defaultIndex < buttons.size()) box.setDefaultButton(buttons[defaultIndex].button);
    // Escape answers Cancel or No where there is one, otherwise OK.
    for (const ButtonSpec& b : buttons)
        if (b.answer == Answer::Cancel || (b.answer == Answer::No && buttons.size() == 2)) box.setEscapeButton(b.button);
    if (buttons.size() == 1) box.setEscapeButton(buttons.front().button);
    box.exec();
    // Without a clicked button this is NoButton, which matches no entry, and the loops below
    // decide.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const ButtonSpec& b : buttons)
        if (b.button == clicked) return b.answer;
    // Closed from its frame: the escape answer.
    for (const ButtonSpec& b : buttons)
        if (b.answer == Answer::Cancel || b.answer == Answer::No) return b.answer;
    // Reached only by sets without Cancel or No: gives OK, or Abort for Abort/Retry/Ignore.
    return buttons.front().answer;
}

QString QtUi::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(title);
    dialog.setLabelText(displayText(prompt));
    dialog.setTextValue(defaultText);
    dialog.setInputMode(QInputDialog::TextInput);
    // Cancelling gives an empty string, so a caller that tests only for emptiness cannot tell it
    // from an empty answer.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue();
}

// Returns only when the form is closed or hidden. A QDialog runs its own loop; other widgets get a
// local one that ModalWatcher ends.
void QtUi::showModal(QWidget* form)
{
    if (!form) return;
    if (auto* dialog = qobject_cast<QDialog*>(form)) {
        dialog->exec();
        return;
    }
    // The form may delete itself on closing, so after the loop it is reached only through this
    // guard.
    QPointer<QWidget> guard(form);
    // Must come before show(): Qt applies a changed modality to a visible window only once it is
    // hidden and shown again.
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    ModalWatcher watcher(form, &loop);
    form->show();
    form->raise();
    form->activateWindow();
    // A form that closed itself while being shown has already sent its Hide; quitting a loop not
    // yet running does nothing, so entering it now would wait forever.
    if (guard && guard->isVisible()) loop.exec(QEventLoop::DialogExec);
    if (guard) {
        guard->removeEventFilter(&watcher);
        // A form that is only hidden can be shown again later, then without blocking the other
        // windows.
        guard->setWindowModality(Qt::NonModal);
    }
}

// The caller owns the result, even when a parent is set; fileDialog holds it in a unique_ptr.
QFileDialog* QtUi::makeFileDialog(const FileDialogRequest& r, QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, r.title);
    // Qt wants this option set before the dialog's other properties.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (r.kind == FileDialogKind::Open) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(r.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
    }
    QStringList filters;
    for (const FileFilter& f : r.filters) filters << nameFilterOf(f);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        // The index counts from 0; one out of range selects the first filter.
        dialog->selectNameFilter(filters.value(r.filterIndex, filters.front()));
    }
    dialog->setDefaultSuffix(r.defaultExtension);
    if (!r.initialFile.isEmpty()) {
        const QFileInfo info(r.initialFile);
        if (info.isDir()) {
            dialog->setDirectory(info.absoluteFilePath());
        } else {
            // For a file in a missing folder only the name is proposed, and the dialog keeps its
            // own starting folder.
            if (info.absoluteDir().exists()) dialog->setDirectory(info.absolutePath());
            dialog->selectFile(info.fileName());
        }
    }
    return dialog;
}

std::optional<QString> QtUi::fileDialog(const FileDialogRequest& request)
{
    std::unique_ptr<QFileDialog> dialog(makeFileDialog(request, parent_));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.front();
}

void QtUi::setMousePointer(MousePointer pointer)
{
    // Without this a repeated Hourglass would push a second override cursor. Leaving it unwinds
    // Qt's whole cursor stack, not just one entry.
    if (pointer == pointer_) return;
    pointer_ = pointer;
    if (pointer == MousePointer::Hourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void QtUi::showProgress(const QString& title, const QString& phase, double fraction)
{
    // The bar counts in thousandths: a fraction of 0.25 becomes 250, and values outside 0 to 1 are
    // clamped.
    constexpr int steps = 1000;
    // The title is used only when the dialog is created; later calls change just the phase and the
    // bar.
    if (!progress_) {
        // Modal with no Cancel: the engine's work runs to its end or its
        // failure. Shown only when it runs longer than a moment.
        progress_ = new QProgressDialog(phase, QString(), 0, steps, parent_);
        progress_->setWindowTitle(title);
        progress_->setWindowModality(Qt::ApplicationModal);
        progress_->setMinimumDuration(500);
        // Reaching the maximum neither hides nor resets the dialog, so several phases can each run
        // to 1 until endProgress.
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
    }
    progress_->setLabelText(phase);
    // setValue lets a modal dialog paint and keeps the window responsive to
    // being repainted while the engine works.
    progress_->setValue(int(std::clamp(fraction, 0.0, 1.0) * steps));
}

void QtUi::endProgress()
{
    // Deletion waits for the event loop, so the pointer is cleared at once and the next
    // showProgress builds a new dialog.
    if (progress_) progress_->deleteLater();
    progress_ = nullptr;
}

} // namespace orvane::platform
