// The ODBC driver: data sources through the unixODBC driver manager.
#pragma once

#include <memory>

#include "engine/driver.h"

namespace orvane::engine::odbc {

std::unique_ptr<Driver> makeDriver();
const DriverDescription& description();

} // namespace orvane::engine::odbc
