// The xBase driver's description: its four dialects as formats, what its
// directories can do and the rules for its names.
#pragma once

#include "engine/driver_description.h"

namespace orvane::engine::xbase {

const DriverDescription& description();

} // namespace orvane::engine::xbase
