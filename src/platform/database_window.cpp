// The database window's parts, as the program registers them.
#include "platform/database_window.h"

namespace orvane::platform {
namespace {
DatabaseWindowParts& registered()
{
    static DatabaseWindowParts parts;
    return parts;
}
} // namespace

const DatabaseWindowParts& databaseWindow() { return registered(); }

void setDatabaseWindow(DatabaseWindowParts parts) { registered() = std::move(parts); }

} // namespace orvane::platform
