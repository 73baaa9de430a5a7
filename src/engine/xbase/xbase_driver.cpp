// The xBase driver: opening a directory as a database, with the settings of
// the [xBase] section of korrib.ini.
#include "engine/xbase/xbase_driver.h"

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/xbase/code_page.h"
#include "engine/xbase/dbf_format.h"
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

    // A .dbf table's version byte names its format; the rest of the first 32
    // bytes must be a plausible table header (a date, a header of at least
    // one field and its end mark, records of at least the deletion flag).
    std::string_view tableFileFormat(std::span<const std::uint8_t> h) const override
    {
        if (h.size() < 32) return {};
        const VersionInfo v = versionInfo(h[0]);
        const int month = h[2], day = h[3];
        const int headerLength = h[8] | h[9] << 8, recordLength = h[10] | h[11] << 8;
        if (!v.known || v.dBase2 || month < 1 || month > 12 || day < 1 || day > 31 || headerLength < 65 ||
            recordLength < 1)
            return {};
        if (v.foxPro) return "FoxPro 2.5";
        if (h[0] == 0x03 || h[0] == 0x83) return "dBase III";
        return "dBase IV";
    }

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

    // The directory of a table file: every table's stale index files rebuilt.
    RepairSummary repair(const OpenRequest& r) override
    {
        auto db = open(r);
        if (db->readOnly()) fail(ErrorCode::ReadOnly, db->readOnlyReason());
        return static_cast<XbaseDatabase&>(*db).repairIndexes();
    }
};

} // namespace

std::unique_ptr<Driver> makeDriver() { return std::make_unique<XbaseDriver>(); }

} // namespace orvane::engine::xbase
