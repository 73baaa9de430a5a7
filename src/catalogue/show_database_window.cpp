// ShowDatabaseWindow: the database window for the database just opened or
// created, captioned with its name, its table list filled, shown as a child
// window of the main window.
#include "catalogue/show_database_window.h"

#include "catalogue/db_form.h"
#include "catalogue/table_list.h"
#include "database/engine_call.h"
#include "database/program_state.h"
#include "platform/database_window.h"

namespace orvane::catalogue {

void ShowDatabaseWindow(const QString& name)
{
    auto* window = new DbForm();
    database::programState().databaseWindow = window;
    window->setWindowTitle(QStringLiteral("Database: ") + name);
    if (const auto& db = database::programState().currentDb) window->showChangeRights(database::changeRightsOf(*db));
    const std::optional<database::EngineFailure> failure = database::tryEngine([] { RefreshTableList(); });
    // The window is shown even when the tables could not all be read: a
    // database open without its window could not be closed by the user.
    window->showAsChild();
    if (failure) database::showEngineFailure(kCouldNotReadTables, *failure);
}

void registerDatabaseWindow() { platform::setDatabaseWindow({ShowDatabaseWindow, RefreshTableList}); }

} // namespace orvane::catalogue
