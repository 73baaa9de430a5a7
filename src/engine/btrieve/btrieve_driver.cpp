// The Btrieve driver: connect string "btrieve" with a dictionary (FILE.DDF)
// or a data file, or a data file recognised by its file control record.
#include "engine/btrieve/btrieve_driver.h"

#include "engine/btrieve/btrieve_database.h"
#include "engine/btrieve/btrieve_file.h"
#include "engine/btrieve/code_page.h"
#include "engine/error.h"
#include "engine/names.h"

namespace orvane::engine::btrieve {
namespace {

class BtrieveDriver : public Driver {
public:
    const DriverDescription& description() const override { return btrieve::description(); }
    bool recognisesHeader(std::span<const std::uint8_t> header) const override
    {
        return isBtrieveHeader(header.data(), header.size());
    }

    std::unique_ptr<Database> open(const OpenRequest& r) override
    {
        if (r.name.empty()) fail(ErrorCode::FileNotFound, "No Btrieve dictionary or data file was named.");
        return std::make_unique<BtrieveDatabase>(r.name, CodePage::get(codePageSetting(r.settings)));
    }

    std::unique_ptr<RowSet> openRows(const OpenRequest& r, const std::string& table) override
    {
        const CodePage& cp = CodePage::get(codePageSetting(r.settings));
        return openTable(readCatalogue(r.name, cp), table, cp);
    }

    RepairSummary repair(const OpenRequest& r) override
    {
        fail(ErrorCode::NotSupported, "Repairing " + quote(r.name) +
                                          " is not supported: it is a Btrieve file, which Orvane reads but never "
                                          "changes. Compact it into a new Orvane database instead; every record "
                                          "that can be read is carried into the copy.");
    }
};

} // namespace

std::unique_ptr<Driver> makeDriver() { return std::make_unique<BtrieveDriver>(); }

} // namespace orvane::engine::btrieve
