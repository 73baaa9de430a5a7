// Opening a database: by format (asking with the file dialog, the directory
// picker or the data source's own dialog), and showing the database window.
#pragma once

#include <QString>

namespace orvane::platform {
class CommonDialog;
}

namespace orvane::database {

// Opens a database of `format` ("Access", "Btrieve", "ODBC", "dBase III",
// "dBase IV", "FoxPro 2.0", "FoxPro 2.5", "Paradox 3.X"), asking the user for
// it; reports every outcome itself.
void OpenDatabaseByFormat(platform::CommonDialog& dialog, const QString& format);

// Creates the database window captioned "Database: " + name, fills its table
// list and shows it (the catalogue's window, through platform/database_window.h).
void ShowDatabaseWindow(const QString& name);

// Opens the file named on the command line (the desktop's "Open with") or
// dropped on the main window, by what its header says: a database file (or
// dictionary) as File > Open Database > Access would after its dialog; a
// table file (FILE.DBF) as its directory in the table's format, with that
// table selected in the database window.
void OpenDatabaseFile(const QString& path);

} // namespace orvane::database
