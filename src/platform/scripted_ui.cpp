// The tests' UI service: records and answers from a script.
#include "platform/scripted_ui.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "platform/common_dialog.h"

namespace orvane::platform {

namespace {
int firstButtonAnswer(int type)
{
    switch (type & 7) {
    case MsgType::AbortRetryIgnore: return Answer::Abort;
    case MsgType::YesNoCancel:
    case MsgType::YesNo: return Answer::Yes;
    case MsgType::RetryCancel: return Answer::Retry;
    default: return Answer::Ok;
    }
}
} // namespace

std::vector<ShownBox> ScriptedUi::shownOf(ShownBox::Kind kind) const
{
    std::vector<ShownBox> out;
    for (const ShownBox& b : shown_)
        if (b.kind == kind) out.push_back(b);
    return out;
}

QStringList ScriptedUi::messageTexts() const
{
    QStringList out;
    for (const ShownBox& b : shown_)
        if (b.kind == ShownBox::Kind::Message) out << b.text;
    return out;
}

int ScriptedUi::unusedAnswers() const
{
    return static_cast<int>(messages_.size() + inputs_.size() + files_.size() + modals_.size());
}

void ScriptedUi::clear()
{
    shown_.clear();
    messages_.clear();
    inputs_.clear();
    files_.clear();
    modals_.clear();
    hourglassCount_ = 0;
    progress_.clear();
    progressEnds_ = 0;
}

int ScriptedUi::messageBox(const QString& text, int type, const QString& title)
{
    shown_.push_back({ShownBox::Kind::Message, text, type, title, {}, std::nullopt, nullptr});
    if (messages_.empty()) return firstButtonAnswer(type);
    const int answer = messages_.front();
    messages_.pop_front();
    return answer;
}

QString ScriptedUi::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    shown_.push_back({ShownBox::Kind::Input, prompt, 0, title, defaultText, std::nullopt, nullptr});
    if (inputs_.empty()) return {};
    const QString answer = inputs_.front();
    inputs_.pop_front();
    return answer;
}

void ScriptedUi::showModal(QWidget* form)
{
    if (!form) return;
    shown_.push_back({ShownBox::Kind::Modal, form->windowTitle(), 0, form->windowTitle(), {}, std::nullopt, form});
    QPointer<QWidget> guard(form);
    form->show();
    if (!modals_.empty()) {
        auto action = std::move(modals_.front());
        modals_.pop_front();
        action(form);
    }
    // The modal display ends when the window is hidden; a script that left
    // it shown ends it as closing it from its frame would.
    if (guard && guard->isVisible()) guard->hide();
}

std::optional<QString> ScriptedUi::fileDialog(const FileDialogRequest& request)
{
    shown_.push_back({ShownBox::Kind::File, request.title, 0, request.title, request.initialFile, request, nullptr});
    if (files_.empty()) return std::nullopt;
    std::optional<QString> answer = files_.front();
    files_.pop_front();
    // The real dialog does not accept a missing file where one must exist;
    // the scripted user then has nothing else to give and cancels.
    if (answer && request.fileMustExist &&
        !QFileInfo(CommonDialog::completeName(*answer, request.defaultExtension)).isFile())
        return std::nullopt;
    return answer;
}

void ScriptedUi::setMousePointer(MousePointer pointer)
{
    if (pointer == MousePointer::Hourglass && pointer_ != pointer) ++hourglassCount_;
    pointer_ = pointer;
}

void ScriptedUi::showProgress(const QString& title, const QString& phase, double fraction)
{
    progress_.push_back({title, phase, fraction});
    progressOpen_ = true;
}

void ScriptedUi::endProgress()
{
    if (progressOpen_) ++progressEnds_;
    progressOpen_ = false;
}

} // namespace orvane::platform
