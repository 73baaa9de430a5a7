// The name an ODBC database is known by in the program: everything after the
// first "DATABASE=" of its connect string, or "ODBC" without one. The caption
// shows that name with its credentials left out.
#pragma once

#include <QString>

namespace orvane::database {

// "ODBC" or the text after the first "DATABASE=" (exact case) to the end of
// the connect string, entries after the database name included.
QString odbcDatabaseName(const QString& connectString);

// `name` without its PWD= and PASSWORD= entries (any letter case), so that a
// caption never shows a password. Other entries keep their text and order.
QString withoutCredentials(const QString& name);

} // namespace orvane::database
