// Defaults of the driver interface.
#include "engine/driver.h"

#include "engine/error.h"
#include "engine/names.h"

namespace orvane::engine {

bool Driver::servesKind(std::string_view kind) const
{
    for (const auto& f : description().formats)
        if (!f.kind.empty() && sameName(f.kind, kind)) return true;
    return false;
}

std::unique_ptr<RowSet> Driver::openRows(const OpenRequest& request, const std::string& table)
{
    auto db = open(request);
    return db->openRows(table);
}

std::unique_ptr<RowSet> Driver::openSortedRows(const OpenRequest&, const std::string& table, const std::string&, bool)
{
    fail(ErrorCode::NotSupported,
         "The records of " + quote(table) + " can be shown in their stored order only: this kind of database offers no other.");
}

void Driver::compact(const OpenRequest& source, const std::string&)
{
    fail(ErrorCode::NotSupported, "Compacting " + quote(source.name) + " is not supported for this kind of database.");
}

RepairSummary Driver::repair(const OpenRequest& request)
{
    fail(ErrorCode::NotSupported, "Repairing " + quote(request.name) + " is not supported for this kind of database.");
}

} // namespace orvane::engine
