// A new native database as the target of a copy, removed again when the
// copy fails.
#include "engine/copy/compact_by_copy.h"

#include <filesystem>

#include "engine/copy/copy_database.h"
#include "engine/copy/copy_types.h"
#include "engine/error.h"
#include "engine/native/native_driver.h"

namespace orvane::engine {
namespace {

void removeTarget(const std::string& target)
{
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(target + suffix, ec);
}

} // namespace

void compactByCopy(Database& source, const std::string& sourceName, const std::string& target, const Settings& settings,
                   std::vector<std::string>* warnings)
{
    std::vector<TableCopy> plan = planCopy(source, nativeTargetField, warnings);
    bool created = false;
    try {
        auto db = native::createDatabase(target, compactLocale, 0, settings);
        created = true;
        copyTables(source, plan, *db, "Compacting " + quote(sourceName));
        db->close();
    } catch (...) {
        if (created) removeTarget(target);
        throw;
    }
}

} // namespace orvane::engine
