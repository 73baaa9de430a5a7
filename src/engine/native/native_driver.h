// The native driver: Orvane's own databases, and any SQLite database.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/database.h"
#include "engine/driver.h"
#include "engine/settings.h"

namespace orvane::engine::native {

std::unique_ptr<Driver> makeDriver();
// The native driver's formats, capabilities and name rules.
const DriverDescription& description();

// Creates a new database file at `path` (which must not exist) with the
// locale string and format option (1: format 1.0, 0: format 1.1).
std::unique_ptr<Database> createDatabase(const std::string& path, std::string_view locale, int option,
                                         const Settings& settings);

} // namespace orvane::engine::native
