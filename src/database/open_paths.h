// The ways OpenDatabaseByFormat asks for a database, one per kind: a file
// chosen with the file dialog (Access, Btrieve), a directory chosen with the
// picker (dBase, FoxPro, Paradox), and the data source's own dialog (ODBC).
#pragma once

#include <QString>

namespace orvane::platform {
class CommonDialog;
}

namespace orvane::database {

// `connect`: "odbc;" (the menu's path: the engine asks) or a connect string
// from the command line, with or without its leading "ODBC;".
void OpenOdbcDatabase(const QString& connect = QStringLiteral("odbc;"));
void OpenAccessDatabase(platform::CommonDialog& dialog);
void OpenBtrieveDatabase(platform::CommonDialog& dialog);
void OpenDirectoryDatabase(const QString& format);
// Opens `directory` (ending in '/') with the connect string format + ";" and
// shows the database window captioned `caption`; false, with the failure
// shown, when it cannot be opened.
bool openDirectoryAs(const QString& directory, const QString& format, const QString& caption);

} // namespace orvane::database
