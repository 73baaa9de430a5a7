// The texts of --help: the whole usage, one command's, and the short usage
// that goes to standard error when no command is given.
#pragma once

#include <string>

namespace orvane::cli {

struct Command;

std::string helpText();
std::string commandHelp(const Command& command);
std::string shortUsage();

} // namespace orvane::cli
