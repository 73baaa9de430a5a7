// Placeholder of the native driver until it lands.
#include "engine/native/native_driver.h"

#include "engine/error.h"

namespace orvane::engine::native {
namespace {

class NativeDriver : public Driver {
public:
    std::string_view name() const override { return "native"; }
    std::unique_ptr<Database> open(const OpenRequest& r) override
    {
        fail(ErrorCode::NotYetSupported, "Opening " + quote(r.name) + " is not yet supported.");
    }
};

} // namespace

std::unique_ptr<Driver> makeDriver() { return std::make_unique<NativeDriver>(); }

std::unique_ptr<Database> createDatabase(const std::string& path, std::string_view, int, const Settings&)
{
    fail(ErrorCode::NotYetSupported, "Creating " + quote(path) + " is not yet supported.");
}

} // namespace orvane::engine::native
