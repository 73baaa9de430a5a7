// The ODBC way: the engine asks for the data source itself; the database is
// then known by the name its connect string gives after "DATABASE=".
#include "database/engine_call.h"
#include "database/odbc_display_name.h"
#include "database/open_database.h"
#include "database/open_paths.h"
#include "database/program_state.h"
#include "platform/ui_service.h"

namespace orvane::database {

void OpenOdbcDatabase(const QString& connectString)
{
    ProgramState& state = programState();
    std::unique_ptr<engine::Database> db;
    std::optional<EngineFailure> failure;
    {
        platform::HourglassPointer busy;
        // The connect kind routes the string to the ODBC driver.
        const QString trimmed = connectString.trimmed();
        std::string given = connectString.toStdString();
        if (!trimmed.startsWith(QLatin1String("odbc;"), Qt::CaseInsensitive) &&
            trimmed.compare(QLatin1String("odbc"), Qt::CaseInsensitive) != 0)
            given = "ODBC;" + given;
        failure = tryEngine([&] { db = state.engine().open(std::string(), false, false, given); });
    }
    if (failure) {
        if (failure->number == static_cast<int>(engine::ErrorCode::UserCancelled)) return;
        showEngineFailure(QStringLiteral("Could Not Connect:"), *failure);
        return;
    }
    QString connect;
    // Without its connect string the database is still open; it is known by
    // the kind's name then.
    if (tryEngine([&] { connect = QString::fromStdString(db->connectString()); })) connect.clear();
    const QString name = odbcDatabaseName(connect);
    state.currentDb = std::move(db);
    // The name is handed back to the engine unchanged; only what is shown
    // leaves out the credentials.
    state.currentDbName = name;
    ShowDatabaseWindow(withoutCredentials(name));
}

} // namespace orvane::database
