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
    std::string_view shortName;  // "-w", or empty
    std::string_view valueName;  // "CONDITION" for an option with a value; empty for a flag
    std::string_view help;       // one line for the command's --help

    bool takesValue() const { return !valueName.empty(); }
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;  // by long name; flags hold ""

    bool has(std::string_view option) const { return options.find(option) != options.end(); }
    std::string value(std::string_view option, std::string_view fallback = {}) const;
};

// Parses the words after the command word with getopt_long: options may
// stand anywhere, long ones as "--where TEXT" or "--where=TEXT" (or an
// unambiguous start of the name), short ones as "-f FORMAT" or "-fFORMAT";
// "--" ends them. A word with a single dash whose letter is no short option
// of the command is a positional argument (index fields "-Date", a condition
// "-1 < [x]" need no "--"). "--help" is reported as the option "--help".
// Throws a usage error (error 3001) for an unknown or repeated option, a
// missing value or a value given to a flag.
Arguments parseArguments(const std::vector<std::string>& words, const std::vector<CommandOption>& accepted,
                         std::string_view command);

// Throws Error(InvalidArgument) with the text and a pointer to --help.
[[noreturn]] void usageError(const std::string& text);

} // namespace orvane::cli
