// CreateNewDatabase: the Save As dialog names the new file, the engine creates
// it with the fixed locale, and it is shown at once as the open database,
// captioned by its file name in upper case.
#include "database/create_database.h"

#include "database/access_file_dialog.h"
#include "database/engine_call.h"
#include "database/open_database.h"
#include "database/program_state.h"
#include "platform/common_dialog.h"
#include "platform/ui_service.h"

namespace orvane::database {

namespace {
constexpr char kLocale[] = ";LANGID=0x0809;CP=1252;COUNTRY=0";
} // namespace

void CreateNewDatabase(platform::CommonDialog& dialog, int option)
{
    dialog.fileName.clear();
    if (!askForAccessFile(dialog, QStringLiteral("New Database"), AccessFileFor::Save)) return;

    ProgramState& state = programState();
    std::unique_ptr<engine::Database> db;
    std::optional<EngineFailure> failure;
    {
        platform::HourglassPointer busy;
        failure = tryEngine([&] { db = state.engine().create(dialog.fileName.toStdString(), kLocale, option); });
    }
    if (failure) {
        showEngineFailure(QStringLiteral("Could Not Create Database:  "), *failure);
        return;
    }
    state.currentDb = std::move(db);
    state.currentDbName = dialog.fileName;
    ShowDatabaseWindow(dialog.fileTitle.toUpper());
}

} // namespace orvane::database
