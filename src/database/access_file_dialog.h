// The file dialog set to ask for an Access file, as Open Database, New
// Database, Compact and Repair all ask.
#pragma once

#include <QString>

namespace orvane::platform {
class CommonDialog;
}

namespace orvane::database {

// The file dialog's setting for Access files: the two entries every Access
// dialog has always had, then the files of Access 2007 and later.
inline const QString kAccessFilter =
    QStringLiteral("Access (*.mdb)|*.mdb|All Files (*.*)|*.*|Access 2007 and later (*.accdb)|*.accdb|");

enum class AccessFileFor {
    Open,  // an existing file (Open dialog, the file must exist)
    Save,  // a file to write (Save As dialog)
};

// Shows `dialog` captioned `title` with the default extension mdb, the
// Access filter and cancel reported; returns false when the user cancels.
// The dialog keeps the file name it last held: callers that want it empty
// clear it first.
bool askForAccessFile(platform::CommonDialog& dialog, const QString& title, AccessFileFor use);

} // namespace orvane::database
