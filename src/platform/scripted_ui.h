// The tests' UI service: records every box, dialog and modal window shown
// (kind, text, type, title) and answers from a script queued beforehand.
// Unscripted boxes get their first button (OK or Yes), unscripted input boxes
// and file dialogs are cancelled, and an unscripted modal window is hidden at
// once, as if cancelled from its frame.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui_service.h"

class QWidget;

namespace orvane::platform {

// One report to a progress window.
struct ProgressReport {
    QString title;
    QString phase;
    double fraction = 0;
};

struct ShownBox {
    enum class Kind { Message, Input, File, Modal };
    Kind kind = Kind::Message;
    QString text;       // message text, input prompt, file dialog or window title
    int type = 0;       // message box type
    QString title;
    QString defaultText;                 // input box
    std::optional<FileDialogRequest> file;  // file dialog
    QWidget* window = nullptr;           // modal window (may be gone by now)
};

class ScriptedUi : public UiService {
public:
    // Answers, each used once, in the order queued.
    void answerMessage(int answer) { messages_.push_back(answer); }
    void answerInput(const QString& text) { inputs_.push_back(text); }
    // A file dialog answered with a name typed or chosen (CommonDialog
    // completes it as the real dialog does), or cancelled.
    void answerFile(const QString& typed) { files_.push_back(typed); }
    void cancelFile() { files_.push_back(std::nullopt); }
    // Acts on the next modal window while it is shown (fill fields, click
    // buttons). When the action leaves the window shown, it is hidden.
    void onModal(std::function<void(QWidget*)> action) { modals_.push_back(std::move(action)); }

    const std::vector<ShownBox>& shown() const { return shown_; }
    std::vector<ShownBox> shownOf(ShownBox::Kind kind) const;
    // Messages only: their texts, in order.
    QStringList messageTexts() const;
    // The number of answers queued and not used (a test's script left over).
    int unusedAnswers() const;
    // How often the pointer was set to the hourglass.
    int hourglassCount() const { return hourglassCount_; }
    // Every progress report, in order, and how often a progress window was
    // closed; whether one is open now.
    const std::vector<ProgressReport>& progressReports() const { return progress_; }
    int progressEnds() const { return progressEnds_; }
    bool progressOpen() const { return progressOpen_; }
    void clear();

    int messageBox(const QString& text, int type, const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    void showModal(QWidget* form) override;
    std::optional<QString> fileDialog(const FileDialogRequest& request) override;
    void setMousePointer(MousePointer pointer) override;
    MousePointer mousePointer() const override { return pointer_; }
    void showProgress(const QString& title, const QString& phase, double fraction) override;
    void endProgress() override;

private:
    std::vector<ProgressReport> progress_;
    int progressEnds_ = 0;
    bool progressOpen_ = false;
    std::vector<ShownBox> shown_;
    std::deque<int> messages_;
    std::deque<QString> inputs_;
    std::deque<std::optional<QString>> files_;
    std::deque<std::function<void(QWidget*)>> modals_;
    MousePointer pointer_ = MousePointer::Default;
    int hourglassCount_ = 0;
};

} // namespace orvane::platform
