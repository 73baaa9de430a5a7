// CloseDatabase over the forms collection: windows are taken by position,
// those tagged "Main" or "Database" are passed over, and a window that does
// not unload when asked stops the walk.
#include "database/close_database.h"

#include "database/program_state.h"
#include "platform/forms.h"

namespace orvane::database {

namespace {
const QString kMainTag = QStringLiteral("Main");
const QString kDatabaseTag = QStringLiteral("Database");
} // namespace

bool CloseDatabase()
{
    ProgramState& state = programState();
    if (state.currentDbName.isEmpty()) return true;

    platform::FormCollection& forms = platform::forms();
    int last = forms.count() - 1;
    int i = 0;
    bool cancelled = false;
    while (i <= last) {
        const QString tag = forms.tagAt(i);
        if (tag != kMainTag && tag != kDatabaseTag) {
            const int before = forms.count();
            forms.requestClose(i);
            if (forms.count() == before) {
                cancelled = true;
                break;
            }
            --last;
        } else {
            ++i;
        }
    }
    if (cancelled) return false;
    if (forms.count() == 2 && state.databaseWindow) return forms.requestClose(state.databaseWindow);
    // No database window is left to close the database (it never came up):
    // the database is closed here rather than left open for good, where no
    // command could close it any more.
    if (!state.databaseWindow && forms.count() <= 2) {
        state.closeCurrentDb();
        return true;
    }
    return false;
}

} // namespace orvane::database
