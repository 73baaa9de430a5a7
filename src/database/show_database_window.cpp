// ShowDatabaseWindow for the windows that open databases: the database
// window is the catalogue's, above this folder, and is reached through the
// parts it registers with the platform.
#include "database/open_database.h"
#include "platform/database_window.h"

namespace orvane::database {

void ShowDatabaseWindow(const QString& name)
{
    if (const auto& show = platform::databaseWindow().show) show(name);
}

} // namespace orvane::database
