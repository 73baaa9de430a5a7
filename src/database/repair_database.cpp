// Repair Database...: the file is chosen with the Open dialog and repaired in
// place by the engine. Only a failure is shown, as the engine's text alone.
#include "database/compact_repair.h"

#include "database/access_file_dialog.h"
#include "database/engine_call.h"
#include "database/program_state.h"
#include "platform/common_dialog.h"
#include "platform/ui_service.h"

namespace orvane::database {

void RepairDatabaseCommand(platform::CommonDialog& dialog)
{
    // The dialog keeps the file name it last held.
    if (!askForAccessFile(dialog, QStringLiteral("Database to Repair"), AccessFileFor::Open)) return;

    std::optional<EngineFailure> failure;
    {
        platform::HourglassPointer busy;
        failure = tryEngine([&] { programState().engine().repair(dialog.fileName.toStdString()); });
    }
    if (failure) showEngineFailure({}, *failure);
}

} // namespace orvane::database
