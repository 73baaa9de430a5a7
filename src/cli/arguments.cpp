// Parsing of options and positional arguments.
#include "cli/arguments.h"

#include "engine/error.h"

namespace orvane::cli {

using engine::quote;

std::string Arguments::value(std::string_view option, std::string_view fallback) const
{
    auto it = options.find(option);
    return it == options.end() ? std::string(fallback) : it->second;
}

void usageError(const std::string& text)
{
    engine::fail(engine::ErrorCode::InvalidArgument, text + " Run 'orvane-cli --help' for the usage.");
}

Arguments parseArguments(const std::vector<std::string>& words, const std::vector<CommandOption>& accepted,
                         std::string_view command)
{
    Arguments args;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (optionsEnded || w.size() < 2 || w[0] != '-') {
            args.positional.push_back(w);
            continue;
        }
        if (w == "--") {
            optionsEnded = true;
            continue;
        }
        // "--where=TEXT" carries its value in the same word.
        std::string_view word = w;
        std::string inlineValue;
        bool hasInlineValue = false;
        if (word.starts_with("--")) {
            auto eq = word.find('=');
            if (eq != std::string_view::npos) {
                inlineValue = std::string(word.substr(eq + 1));
                hasInlineValue = true;
                word = word.substr(0, eq);
            }
        }
        const CommandOption* matched = nullptr;
        for (const auto& o : accepted)
            if (word == o.name || (!o.shortName.empty() && word == o.shortName)) matched = &o;
        if (!matched) {
            // A word with one dash that is no option of the command is an
            // argument: index fields such as "-Date", a condition "-1 < [x]".
            if (!word.starts_with("--")) {
                args.positional.push_back(w);
                continue;
            }
            usageError("The command '" + std::string(command) + "' has no option " + quote(word) + ".");
        }
        std::string name(matched->name);
        if (args.has(name)) usageError("The option " + name + " was given twice.");
        if (!matched->takesValue) {
            if (hasInlineValue) usageError("The option " + name + " takes no value.");
            args.options[name] = "";
        } else if (hasInlineValue) {
            args.options[name] = inlineValue;
        } else {
            if (i + 1 >= words.size()) usageError("The option " + std::string(word) + " needs a value.");
            args.options[name] = words[++i];
        }
    }
    return args;
}

} // namespace orvane::cli
