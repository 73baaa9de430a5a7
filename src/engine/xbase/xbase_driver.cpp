// The xBase driver: opening a directory as a database, with the settings of
// the [xBase] section of korrib.ini.
#include "engine/xbase/xbase_driver.h"

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/xbase/code_page.h"
#include "engine/xbase/xbase_database.h"
#include "engine/xbase/xbase_description.h"

namespace orvane::engine::xbase {
namespace {

int codePageSetting(const Settings* s, const char* key, int fallback)
{
    if (!s) return fallback;
    long page = s->getInt("xBase", key, fallback);
    if (!CodePage::supported(static_cast<int>(page)))
        fail(ErrorCode::InvalidLocale, "The setting " + std::string(key) + "=" + std::to_string(page) +
                                           " in the [xBase] section of korrib.ini is not a code page Orvane can convert.");
    return static_cast<int>(page);
}

class XbaseDriver : public Driver {
public:
    const DriverDescription& description() const override { return xbase::description(); }

    std::unique_ptr<Database> open(const OpenRequest& r) override
    {
        auto dialect = dialectOfKind(r.kind);
        if (!dialect) fail(ErrorCode::NoSuchDriver, "The xBase driver does not serve " + quote(r.kind) + ".");
        if (r.name.empty()) fail(ErrorCode::DirectoryNotFound, "No directory was named for the " +
                                                                   std::string(dialectName(*dialect)) + " tables.");
        std::string dir = files::requireReadableDirectory(r.name, std::string(dialectName(*dialect)) + " tables");
        TableOptions o;
        o.dialect = *dialect;
        o.dBaseCodePage = codePageSetting(r.settings, "DBaseCodePage", 437);
        o.foxProCodePage = codePageSetting(r.settings, "FoxProCodePage", 1252);
        o.showDeleted = r.settings ? r.settings->getBool("xBase", "ShowDeleted", false) : false;
        o.syncWrites = r.settings ? r.settings->getBool("xBase", "SyncWrites", true) : true;
        o.readOnly = r.readOnly;
        std::string reason;
        if (r.readOnly) {
            reason = "The database " + quote(dir) + " was opened read-only.";
        } else if (!files::directoryWritable(dir)) {
            reason = "The directory " + quote(dir) + " cannot be written; its tables open read-only.";
        }
        return std::make_unique<XbaseDatabase>(dir, o, reason);
    }
};

} // namespace

std::unique_ptr<Driver> makeDriver() { return std::make_unique<XbaseDriver>(); }

} // namespace orvane::engine::xbase
