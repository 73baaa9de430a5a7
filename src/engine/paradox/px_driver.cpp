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

// The password of protected tables: PWD= of the connect string (its value
// braced when it holds ';'), else Password= in the [Paradox] section.
std::string passwordOf(const std::string& connect, const Settings* s)
{
    std::size_t at = 0;
    while (at < connect.size()) {
        std::size_t end = connect.find(';', at);
        if (end == std::string::npos) end = connect.size();
        const std::size_t eq = connect.find('=', at);
        if (eq != std::string::npos && eq < end && sameName(connect.substr(at, eq - at), "PWD")) {
            if (eq + 1 < connect.size() && connect[eq + 1] == '{') {
                const std::size_t close = connect.find('}', eq + 2);
                if (close != std::string::npos) return connect.substr(eq + 2, close - eq - 2);
            }
            return connect.substr(eq + 1, end - eq - 1);
        }
        at = end + 1;
    }
    return s ? s->get("Paradox", "Password") : std::string();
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
        o.password = passwordOf(r.connect, r.settings);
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
