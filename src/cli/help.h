// The text of --help.
#pragma once

#include <string>

namespace orvane::cli {

std::string helpText();

} // namespace orvane::cli
