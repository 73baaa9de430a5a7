// Compact Database...: the source file, then the target file, asked again
// while the two names are the same; the engine writes the compacted copy.
// Only a failure is shown, as the engine's text alone.
#include "database/compact_repair.h"

#include "database/access_file_dialog.h"
#include "database/engine_call.h"
#include "database/program_state.h"
#include "platform/common_dialog.h"
#include "platform/ui_service.h"

namespace orvane::database {

void CompactDatabaseCommand(platform::CommonDialog& dialog)
{
    // The first dialog keeps the file name the dialog last held.
    if (!askForAccessFile(dialog, QStringLiteral("Database to Compact From"), AccessFileFor::Open)) return;
    const QString source = dialog.fileName;

    do {
        dialog.fileName.clear();
        if (!askForAccessFile(dialog, QStringLiteral("Database to Compact To"), AccessFileFor::Save)) {
            dialog.fileName.clear();
        } else if (source == dialog.fileName) {
            platform::ui().messageBox(QStringLiteral("The FROM and the TO databases may not be the same database"),
                                      platform::MsgType::Information);
        } else {
            std::optional<EngineFailure> failure;
            {
                platform::ProgressWindow progress(QStringLiteral("Compact Database"));
                failure = tryEngine([&] {
                    programState().engine().compact(source.toStdString(), dialog.fileName.toStdString(),
                                                    progressIn(progress));
                });
            }
            if (failure) {
                showEngineFailure({}, *failure);
            } else if (const auto& left = programState().engine().compactWarnings(); !left.empty()) {
                // The copy was made; say what it could not take along.
                std::string text = "The database was compacted, but not everything could be copied:";
                for (const auto& w : left) text += "\n" + w;
                platform::ui().messageBox(QString::fromStdString(text), platform::MsgType::Information);
            }
        }
    } while (source == dialog.fileName);
}

} // namespace orvane::database
