// Repair Database...: the file is chosen with the Open dialog and repaired in
// place by the engine. A failure is shown as the engine's text alone; a
// repair that lost something says what it saved, what it lost and where the
// original is kept; a repair that lost nothing shows nothing.
#include "database/compact_repair.h"

#include "database/access_file_dialog.h"
#include "database/engine_call.h"
#include "database/program_state.h"
#include "platform/common_dialog.h"
#include "platform/ui_service.h"

namespace orvane::database {

const QString kRepairLostSomething = QStringLiteral("The database was repaired, but not everything could be saved:");

void RepairDatabaseCommand(platform::CommonDialog& dialog)
{
    // The dialog keeps the file name it last held.
    if (!askForAccessFile(dialog, QStringLiteral("Database to Repair"), AccessFileFor::Open)) return;

    std::optional<EngineFailure> failure;
    engine::RepairSummary summary;
    {
        platform::ProgressWindow progress(QStringLiteral("Repair Database"));
        failure = tryEngine(
            [&] { summary = programState().engine().repair(dialog.fileName.toStdString(), progressIn(progress)); });
    }
    if (failure) {
        showEngineFailure({}, *failure);
    } else if (engine::repairLostSomething(summary)) {
        QString report = QString::fromStdString(engine::repairReport(summary)).trimmed();
        report.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        platform::ui().messageBox(kRepairLostSomething + QLatin1Char('\r') + report,
                                  platform::MsgType::Exclamation);
    }
}

} // namespace orvane::database
