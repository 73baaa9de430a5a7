// ShowDatabaseWindow, and the registration that lets the windows below the
// catalogue open the database window and refresh its table list.
#pragma once

#include <QString>

namespace orvane::catalogue {

// Creates the database window captioned "Database: " + name, fills its
// table list and shows it.
void ShowDatabaseWindow(const QString& name);

// Puts ShowDatabaseWindow and RefreshTableList into the platform's database
// window parts; the program calls it once at start.
void registerDatabaseWindow();

} // namespace orvane::catalogue
