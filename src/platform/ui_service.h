// The UI service: the one way the program shows message boxes, input boxes,
// file dialogs and its own modal windows, and sets the mouse pointer. The
// program installs the Qt implementation (qt_ui.h); tests install the
// scripted one (scripted_ui.h), which records what was shown and answers
// from a script. Nothing else in the program opens a dialog itself.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace orvane::platform {

// Message box types: buttons + icon, added together (33 = question icon with
// OK and Cancel, 52 = exclamation with Yes and No, 64 = information with OK).
namespace MsgType {
constexpr int OkOnly = 0;
constexpr int OkCancel = 1;
constexpr int AbortRetryIgnore = 2;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int RetryCancel = 5;
constexpr int Critical = 16;
constexpr int Question = 32;
constexpr int Exclamation = 48;
constexpr int Information = 64;
constexpr int DefaultButton2 = 256;
constexpr int DefaultButton3 = 512;
} // namespace MsgType

// Message box answers.
namespace Answer {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
} // namespace Answer

// The title every message box of the program carries unless it names another.
inline const QString kProgramTitle = QStringLiteral("Orvane");

enum class FileDialogKind { Open, Save };
enum class MousePointer { Default, Hourglass };

// One entry of a file dialog's filter: "Access (*.mdb)" and its patterns.
struct FileFilter {
    QString description;
    QStringList patterns;  // "*.mdb"; "*.*" stands for every file
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// What a file dialog is asked to show (built by CommonDialog).
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    std::vector<FileFilter> filters;
    int filterIndex = 0;        // 0-based entry shown first
    QString defaultExtension;   // without the dot, "" for none
    QString initialFile;        // preset name (may hold a directory)
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool confirmOverwrite = false;
};

class UiService {
public:
    virtual ~UiService() = default;

    // A message box of `type` (MsgType); returns the answer (Answer). A
    // carriage return (character 13) in `text` breaks the line.
    virtual int messageBox(const QString& text, int type = MsgType::OkOnly, const QString& title = kProgramTitle) = 0;
    // An input box; returns the typed text, or "" when cancelled.
    virtual QString inputBox(const QString& prompt, const QString& title = kProgramTitle,
                             const QString& defaultText = {}) = 0;
    // Shows one of the program's own windows modally and returns when it is
    // hidden again or unloaded.
    virtual void showModal(QWidget* form) = 0;
    // A file dialog; returns the name the user chose or typed (as typed:
    // CommonDialog completes it), or nothing when cancelled.
    virtual std::optional<QString> fileDialog(const FileDialogRequest& request) = 0;
    // The screen's mouse pointer (the hourglass while the program is busy).
    virtual void setMousePointer(MousePointer pointer) = 0;
    virtual MousePointer mousePointer() const = 0;
    // A progress window for work that may take longer than a moment: what
    // is being done (`phase`) and the share of it done, 0 to 1. The Qt one
    // appears only once the work has run for a moment; endProgress() closes
    // it. Use ProgressWindow rather than these.
    virtual void showProgress(const QString& /*title*/, const QString& /*phase*/, double /*fraction*/) {}
    virtual void endProgress() {}
};

// The program's UI service. Before one is installed this is a Qt one.
UiService& ui();
// Installs a UI service and returns the previous one.
std::unique_ptr<UiService> setUi(std::unique_ptr<UiService> service);

// Hourglass for the lifetime of the guard; the default pointer afterwards,
// whatever path leaves the scope.
class HourglassPointer {
public:
    HourglassPointer() { ui().setMousePointer(MousePointer::Hourglass); }
    ~HourglassPointer() { ui().setMousePointer(MousePointer::Default); }
    HourglassPointer(const HourglassPointer&) = delete;
    HourglassPointer& operator=(const HourglassPointer&) = delete;
};

// A progress window and the hourglass for the lifetime of the guard.
class ProgressWindow {
public:
    explicit ProgressWindow(QString title) : title_(std::move(title)) {}
    ~ProgressWindow() { ui().endProgress(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
    void report(const QString& phase, double fraction) { ui().showProgress(title_, phase, fraction); }

private:
    HourglassPointer busy_;
    QString title_;
};

} // namespace orvane::platform
