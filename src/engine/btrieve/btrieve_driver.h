// The Btrieve driver's entry point.
#pragma once

#include <memory>

#include "engine/driver.h"

namespace orvane::engine::btrieve {

std::unique_ptr<Driver> makeDriver();

} // namespace orvane::engine::btrieve
