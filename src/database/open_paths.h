// The ways OpenDatabaseByFormat asks for a database, one per kind: a file
// chosen with the file dialog (Access, Btrieve), a directory chosen with the
// picker (dBase, FoxPro, Paradox), and the data source's own dialog (ODBC).
#pragma once

#include <QString>

namespace orvane::platform {
class CommonDialog;
}

namespace orvane::database {

// The file dialog's setting for Access files.
inline const QString kAccessFilter = QStringLiteral("Access (*.mdb)|*.mdb|All Files (*.*)|*.*|");

void OpenOdbcDatabase();
void OpenAccessDatabase(platform::CommonDialog& dialog);
void OpenBtrieveDatabase(platform::CommonDialog& dialog);
void OpenDirectoryDatabase(const QString& format);

} // namespace orvane::database
