// The database window as the windows below it use it: opening it for the
// database just opened, and filling its table list again after a change.
// The window itself is the catalogue's, which sits above the windows that
// open databases (src/database) and create tables (src/design); the program
// puts its parts here at start, so that those windows never reach up to it.
#pragma once

#include <functional>

#include <QString>

namespace orvane::platform {

struct DatabaseWindowParts {
    // Creates the database window captioned "Database: " + name, fills its
    // table list and shows it.
    std::function<void(const QString& name)> show;
    // Fills the table list again; throws as the engine does.
    std::function<void()> refreshTableList;
};

// The registered parts; empty functions until the program registers them.
const DatabaseWindowParts& databaseWindow();
void setDatabaseWindow(DatabaseWindowParts parts);

} // namespace orvane::platform
