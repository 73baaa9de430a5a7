// RefreshTableList: fills the database window's list with the open
// database's user tables, in the engine's order, leaving out every table
// whose name begins with MSYS in any letter case, and selects the first.
#pragma once

#include <QString>

namespace orvane::catalogue {

// The prefix callers show before the engine's text when the list could not
// be read.
inline const QString kCouldNotReadTables = QStringLiteral("Could Not Read The Table List:");

// Whether the table list shows a table of this name.
bool isListedTable(const QString& name);

// Needs CurrentDb open and DatabaseWindow present (does nothing without
// them). Shows no message: an engine failure throws engine::Error and leaves
// the entries added so far; the caller reports it.
void RefreshTableList();

} // namespace orvane::catalogue
