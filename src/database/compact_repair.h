// The File menu's maintenance commands: compact one database file into
// another, and repair a database file in place. Both work on files chosen
// with the main window's file dialog, not on the open database.
#pragma once

#include <QString>

namespace orvane::platform {
class CommonDialog;
}

namespace orvane::database {

void CompactDatabaseCommand(platform::CommonDialog& dialog);
void RepairDatabaseCommand(platform::CommonDialog& dialog);

// The first line of what Repair shows when the rebuilt file lost records,
// pages or something else; the engine's report follows it.
extern const QString kRepairLostSomething;

} // namespace orvane::database
