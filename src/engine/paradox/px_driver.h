// The Paradox driver: a directory of Paradox tables is one database, opened
// with the connect string "Paradox 3.X;".
#pragma once

#include <memory>

#include "engine/driver.h"

namespace orvane::engine::paradox {

std::unique_ptr<Driver> makeDriver();

} // namespace orvane::engine::paradox
