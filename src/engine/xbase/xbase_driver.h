// The xBase driver: a directory of .dbf files is one database, opened with
// the connect string "dBase III;", "dBase IV;", "FoxPro 2.0;" or "FoxPro 2.5;".
#pragma once

#include <memory>

#include "engine/driver.h"

namespace orvane::engine::xbase {

std::unique_ptr<Driver> makeDriver();

} // namespace orvane::engine::xbase
