// The File menu's maintenance commands: compact one database file into
// another, and repair a database file in place. Both work on files chosen
// with the main window's file dialog, not on the open database.
#pragma once

namespace orvane::platform {
class CommonDialog;
}

namespace orvane::database {

void CompactDatabaseCommand(platform::CommonDialog& dialog);
void RepairDatabaseCommand(platform::CommonDialog& dialog);

} // namespace orvane::database
