// The Access file dialog's settings, in one place for every command that
// asks for an Access file.
#include "database/access_file_dialog.h"

#include "platform/common_dialog.h"

namespace orvane::database {

bool askForAccessFile(platform::CommonDialog& dialog, const QString& title, AccessFileFor use)
{
    dialog.defaultExt = QStringLiteral("mdb");
    dialog.dialogTitle = title;
    dialog.cancelError = true;
    dialog.filter = kAccessFilter;
    if (use == AccessFileFor::Open) {
        dialog.flags = platform::FileFlags::FileMustExist | platform::FileFlags::HideReadOnly;
        return dialog.showOpen() != platform::kCancelError;
    }
    dialog.flags = platform::FileFlags::HideReadOnly;
    return dialog.showSave() != platform::kCancelError;
}

} // namespace orvane::database
