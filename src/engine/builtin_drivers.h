// The drivers that every Engine starts with, one factory per driver folder.
#pragma once

#include <memory>
#include <vector>

#include "engine/driver.h"

namespace orvane::engine {

std::vector<std::unique_ptr<Driver>> builtinDrivers();

} // namespace orvane::engine
