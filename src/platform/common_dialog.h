// The common file dialog (CMDialog1 of the main window) as a model of its
// settings: default extension, file name, file title, title, filter in its
// "|" form, flags, and cancel reported as error 32755. Showing it goes
// through the UI service, so tests answer it from their script.
#pragma once

#include <QString>
#include <vector>

#include "platform/ui_service.h"

namespace orvane::platform {

// The error number of a cancelled dialog whose cancelError is set.
constexpr int kCancelError = 32755;

// Flags of the file dialog (the values the program's settings use).
namespace FileFlags {
constexpr int ReadOnly = 0x1;
constexpr int OverwritePrompt = 0x2;
constexpr int HideReadOnly = 0x4;
constexpr int PathMustExist = 0x800;
constexpr int FileMustExist = 0x1000;
} // namespace FileFlags

class CommonDialog {
public:
    QString defaultExt;   // "mdb": added to a name typed without an extension
    QString fileName;     // full path; preset before showing, the result after
    QString fileTitle;    // the result's name without its directory
    QString dialogTitle;
    QString filter;       // "Access (*.mdb)|*.mdb|All Files (*.*)|*.*|"
    int filterIndex = 0;  // 1-based entry shown first; 0 = the first
    int flags = 0;        // FileFlags
    bool cancelError = false;

    // Show as an Open or a Save As dialog. Return 0, or kCancelError when the
    // user cancelled and cancelError is set (a cancel without cancelError
    // returns 0 and leaves fileName as it was). cancelled() tells either way.
    [[nodiscard]] int showOpen() { return show(FileDialogKind::Open); }
    [[nodiscard]] int showSave() { return show(FileDialogKind::Save); }
    [[nodiscard]] int show(FileDialogKind kind);
    bool cancelled() const { return cancelled_; }

    // The request the settings make (what the UI service is asked to show).
    FileDialogRequest request(FileDialogKind kind) const;

    // Parses the "|" form: description|patterns|description|patterns|...
    // Patterns are separated by ";". A trailing "|" ends the list.
    static std::vector<FileFilter> parseFilter(const QString& filter);
    // The name completed as the dialog completes a typed name: made absolute
    // and given ".defaultExt" when its file name has no extension.
    static QString completeName(const QString& typed, const QString& defaultExt);

private:
    bool cancelled_ = false;
};

} // namespace orvane::platform
