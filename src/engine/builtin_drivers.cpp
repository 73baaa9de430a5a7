// The list of built-in drivers. Each driver folder provides one factory.
#include "engine/builtin_drivers.h"

#include "engine/btrieve/btrieve_driver.h"
#include "engine/jet/jet_driver.h"
#include "engine/native/native_driver.h"
#include "engine/odbc/odbc_driver.h"
#include "engine/paradox/px_driver.h"
#include "engine/xbase/xbase_driver.h"

namespace orvane::engine {

std::vector<std::unique_ptr<Driver>> builtinDrivers()
{
    std::vector<std::unique_ptr<Driver>> d;
    d.push_back(native::makeDriver());
    d.push_back(jet::makeDriver());
    d.push_back(xbase::makeDriver());
    d.push_back(paradox::makeDriver());
    d.push_back(btrieve::makeDriver());
    d.push_back(odbc::makeDriver());
    return d;
}

} // namespace orvane::engine
