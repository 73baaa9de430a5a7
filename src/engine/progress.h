// How long engine work (compact, repair) tells its caller how far it is: the
// phase in words and the share done, 0 to 1. The callback runs on the
// calling thread, between steps of the work; it must not call the engine.
#pragma once

#include <functional>
#include <string_view>

namespace orvane::engine {

using ProgressCallback = std::function<void(std::string_view phase, double fraction)>;

} // namespace orvane::engine
