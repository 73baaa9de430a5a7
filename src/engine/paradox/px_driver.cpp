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

    // A .DB table (type 0 keyed, 2 unkeyed) with a plausible fixed header:
    // a known version byte, a block size of 1 to 32 KB, records and fields.
    std::string_view tableFileFormat(std::span<const std::uint8_t> h) const override
    {
        if (h.size() < 0x3A) return {};
        const int recordSize = h[0] | h[1] << 8, headerSize = h[2] | h[3] << 8;
        const int fileType = h[4], blockKb = h[5], fields = h[0x21] | h[0x22] << 8, version = h[0x39];
        if ((fileType != 0 && fileType != 2) || blockKb < 1 || blockKb > 32 || version < 3 || version > 15 ||
            recordSize < 1 || headerSize < 0x58 || fields < 1 || fields > 255)
            return {};
        return "Paradox 3.X";
    }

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
