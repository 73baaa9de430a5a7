// Repair Database...: the file is chosen with the Open dialog and repaired in
// place by the engine. Only a failure is shown, as the engine's text alone.
#include "database/compact_repair.h"

#include "database/engine_call.h"
#include "database/open_paths.h"
#include "database/program_state.h"
#include "platform/common_dialog.h"
#include "platform/ui_service.h"

namespace orvane::database {

void RepairDatabaseCommand(platform::CommonDialog& dialog)
{
    // The dialog keeps the file name it last held.
    dialog.defaultExt = QStringLiteral("mdb");
    dialog.dialogTitle = QStringLiteral("Database to Repair");
    dialog.cancelError = true;
    dialog.filter = kAccessFilter;
    dialog.flags = platform::FileFlags::FileMustExist | platform::FileFlags::HideReadOnly;
    if (dialog.showOpen() == platform::kCancelError) return;

    std::optional<EngineFailure> failure;
    {
        platform::HourglassPointer busy;
        failure = tryEngine([&] { programState().engine().repair(dialog.fileName.toStdString()); });
    }
    if (failure) showEngineFailure({}, *failure);
}

} // namespace orvane::database
