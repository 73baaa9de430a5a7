// Creating a new database with the Save As dialog and showing it at once.
#pragma once

namespace orvane::platform {
class CommonDialog;
}

namespace orvane::database {

// `option` goes to the engine's create unchanged: 1 makes format 1.0, 0 the
// default 1.1. Reports every outcome itself.
void CreateNewDatabase(platform::CommonDialog& dialog, int option);

} // namespace orvane::database
