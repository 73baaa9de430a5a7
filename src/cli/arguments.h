// The command line of orvane-cli: a command word, its options and its
// positional arguments, checked against what the command accepts.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::cli {

struct CommandOption {
    std::string_view name;       // the long form, "--where"
    std::string_view shortName;  // "-f", or empty
    bool takesValue = false;
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;  // by long name; flags hold ""

    bool has(std::string_view option) const { return options.find(option) != options.end(); }
    std::string value(std::string_view option, std::string_view fallback = {}) const;
};

// Parses the words after the command word. Options may stand anywhere; "--"
// ends them. A word with a single dash that names no option of the command is
// a positional argument (index fields "-Date" need no "--"). Throws a usage
// error (error 3001) for an unknown or repeated option or a missing value.
Arguments parseArguments(const std::vector<std::string>& words, const std::vector<CommandOption>& accepted,
                         std::string_view command);

// Throws Error(InvalidArgument) with the text and a pointer to --help.
[[noreturn]] void usageError(const std::string& text);

} // namespace orvane::cli
