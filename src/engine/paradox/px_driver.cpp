// The Paradox driver: opening a directory as a database, with the settings
// of the [Paradox] section of korrib.ini.
#include "engine/paradox/px_driver.h"

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/names.h"
#include "engine/paradox/px_code_page.h"
#include "engine/paradox/px_database.h"

namespace orvane::engine::paradox {
namespace {

int codePageSetting(const Settings* s)
{
    if (!s) return 437;
    long page = s->getInt("Paradox", "CodePage", 437);
    if (!PxCodePage::supported(static_cast<int>(page)))
        fail(ErrorCode::InvalidLocale, "The setting CodePage=" + std::to_string(page) +
                                           " in the [Paradox] section of korrib.ini is not a code page Orvane can convert.");
    return static_cast<int>(page);
}

class ParadoxDriver : public Driver {
public:
    const DriverDescription& description() const override { return paradox::description(); }

    std::unique_ptr<Database> open(const OpenRequest& r) override
    {
        if (r.name.empty()) fail(ErrorCode::DirectoryNotFound, "No directory was named for the Paradox tables.");
        const std::string dir = files::requireReadableDirectory(r.name, "Paradox tables");
        TableOptions o;
        o.defaultCodePage = codePageSetting(r.settings);
        o.readOnly = r.readOnly;
        o.syncWrites = r.settings ? r.settings->getBool("Paradox", "SyncWrites", true) : true;
        if (r.readOnly) {
            o.readOnlyReason = "The database " + quote(dir) + " was opened read-only.";
        } else if (!files::directoryWritable(dir)) {
            o.readOnlyReason = "The directory " + quote(dir) + " cannot be written; its tables open read-only.";
        }
        return std::make_unique<PxDatabase>(dir, o);
    }
};

} // namespace

std::unique_ptr<Driver> makeDriver() { return std::make_unique<ParadoxDriver>(); }

} // namespace orvane::engine::paradox
