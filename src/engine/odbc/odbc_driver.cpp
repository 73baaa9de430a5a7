// The ODBC driver: opens a data source by its connect string; a row set
// gets a connection of its own from the connect string the driver answered.
#include "engine/odbc/odbc_driver.h"

#include "engine/error.h"
#include "engine/odbc/odbc_database.h"

namespace orvane::engine::odbc {
namespace {

class OdbcDriver : public Driver {
public:
    const DriverDescription& description() const override { return odbc::description(); }

    std::unique_ptr<Database> open(const OpenRequest& r) override
    {
        return std::make_unique<OdbcDatabase>(Connection::open(r.connect, r.prompt), r.readOnly, r.prompt);
    }

    void compact(const OpenRequest&, const std::string&) override
    {
        fail(ErrorCode::NotSupported, "A data source is not compacted by Orvane: its server looks after its own storage.");
    }

    RepairSummary repair(const OpenRequest&) override
    {
        fail(ErrorCode::NotSupported, "A data source is not repaired by Orvane: its server looks after its own storage.");
    }
};

} // namespace

std::unique_ptr<Driver> makeDriver() { return std::make_unique<OdbcDriver>(); }

} // namespace orvane::engine::odbc
