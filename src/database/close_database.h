// CloseDatabase: closes every window of the open database, then the database
// window (whose closing closes the database), and says whether the way is
// clear for another database.
#pragma once

namespace orvane::database {

// True when no database was open or it was closed with all its windows;
// false when a window refused to close (the database then stays open).
bool CloseDatabase();

} // namespace orvane::database
