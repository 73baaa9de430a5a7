// ShowDatabaseWindow: the database window for the database just opened or
// created, captioned with its name, its table list filled, shown as a child
// window of the main window.
#include "catalogue/db_form.h"
#include "catalogue/table_list.h"
#include "database/engine_call.h"
#include "database/open_database.h"
#include "database/program_state.h"

namespace orvane::database {

void ShowDatabaseWindow(const QString& name)
{
    auto* window = new catalogue::DbForm();
    programState().databaseWindow = window;
    window->setWindowTitle(QStringLiteral("Database: ") + name);
    const std::optional<EngineFailure> failure = tryEngine([] { catalogue::RefreshTableList(); });
    // The window is shown even when the tables could not all be read: a
    // database open without its window could not be closed by the user.
    window->showAsChild();
    if (failure) showEngineFailure(catalogue::kCouldNotReadTables, *failure);
}

} // namespace orvane::database
