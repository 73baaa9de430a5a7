// Parsing of options and positional arguments with getopt_long.
#include "cli/arguments.h"

#include <getopt.h>

#include "engine/error.h"

namespace orvane::cli {
namespace {

using engine::quote;

const CommandOption helpOption{"--help", "", "", "this command's usage and options"};

// The option a long word names, as getopt_long matches it: the exact name,
// else the one option whose name it begins.
const CommandOption* longOption(std::string_view word, const std::vector<CommandOption>& accepted)
{
    const CommandOption* prefixed = nullptr;
    int prefixes = 0;
    for (const auto& o : accepted) {
        if (word == o.name) return &o;
        if (o.name.starts_with(word)) {
            prefixed = &o;
            ++prefixes;
        }
    }
    return prefixes == 1 ? prefixed : nullptr;
}

const CommandOption* shortOption(char letter, const std::vector<CommandOption>& accepted)
{
    for (const auto& o : accepted)
        if (o.shortName.size() == 2 && o.shortName[1] == letter) return &o;
    return nullptr;
}

// Whether getopt should see the word as an option: long words, and words
// with one dash whose first letter is a short option of the command.
bool isOptionWord(const std::string& w, const std::vector<CommandOption>& accepted)
{
    if (w.size() < 2 || w[0] != '-') return false;
    if (w[1] == '-') return true;
    return shortOption(w[1], accepted) != nullptr;
}

// Whether the word is an option whose value is the next word.
bool valueFollows(const std::string& w, const std::vector<CommandOption>& accepted)
{
    if (w.starts_with("--")) {
        if (w.find('=') != std::string::npos) return false;
        const CommandOption* o = longOption(w, accepted);
        return o && o->takesValue();
    }
    const CommandOption* o = shortOption(w[1], accepted);
    return o && o->takesValue() && w.size() == 2;
}

} // namespace

std::string Arguments::value(std::string_view option, std::string_view fallback) const
{
    auto it = options.find(option);
    return it == options.end() ? std::string(fallback) : it->second;
}

void usageError(const std::string& text)
{
    engine::fail(engine::ErrorCode::InvalidArgument, text + " Run 'orvane-cli --help' for the usage.");
}

Arguments parseArguments(const std::vector<std::string>& words, const std::vector<CommandOption>& commandOptions,
                         std::string_view command)
{
    std::vector<CommandOption> accepted = commandOptions;
    accepted.push_back(helpOption);

    // Words that are arguments although they begin with a dash are kept
    // from getopt: it sees a stand-in without one, put back afterwards.
    std::vector<std::string> argvWords{"orvane-cli"};
    std::vector<std::string> keptBack;
    bool ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (!ended && w == "--") ended = true;
        bool standIn = !w.empty() && w[0] == '\x01';  // never read as one
        bool dashArgument = !ended && w.size() >= 2 && w[0] == '-' && !isOptionWord(w, accepted);
        if (!standIn && !dashArgument) {
            argvWords.push_back(w);
            if (!ended && isOptionWord(w, accepted) && valueFollows(w, accepted) && i + 1 < words.size())
                argvWords.push_back(words[++i]);
            continue;
        }
        argvWords.push_back(std::string(1, '\x01') + std::to_string(keptBack.size()));
        keptBack.push_back(w);
    }

    std::vector<option> longOptions;
    std::string shortOptions = ":";  // ':' for a missing value, '?' for the rest
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        const CommandOption& o = accepted[i];
        longOptions.push_back(option{o.name.data() + 2, o.takesValue() ? required_argument : no_argument, nullptr,
                                     static_cast<int>(256 + i)});
        if (o.shortName.size() == 2) {
            shortOptions += o.shortName[1];
            if (o.takesValue()) shortOptions += ':';
        }
    }
    longOptions.push_back(option{nullptr, 0, nullptr, 0});

    std::vector<char*> argv;
    for (auto& w : argvWords) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argvWords.size());

    Arguments args;
    optind = 0;  // a fresh scan (GNU getopt)
    opterr = 0;
    while (true) {
        int index = -1;
        int c = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &index);
        if (c == -1) break;
        // getopt_long reorders argv (not argvWords) as it goes.
        std::string word = optind - 1 < argc && optind >= 1 ? argv[static_cast<std::size_t>(optind - 1)] : "";
        if (c == '?' || c == ':') {
            std::string given = word.starts_with("--") ? word.substr(0, word.find('=')) : "-" + std::string(1, static_cast<char>(optopt));
            const CommandOption* o = given.starts_with("--") ? longOption(given, accepted) : shortOption(static_cast<char>(optopt), accepted);
            if (c == ':' || (o && o->takesValue())) usageError("The option " + given + " needs a value.");
            if (o && word.find('=') != std::string::npos) usageError("The option " + std::string(o->name) + " takes no value.");
            if (given.starts_with("--") && !o) {
                int matches = 0;
                for (const auto& a : accepted) matches += a.name.starts_with(given);
                if (matches > 1) usageError("The option " + quote(given) + " of '" + std::string(command) + "' is ambiguous.");
            }
            usageError("The command '" + std::string(command) + "' has no option " + quote(given) + ".");
        }
        const CommandOption* matched =
            c >= 256 ? &accepted[static_cast<std::size_t>(c - 256)] : shortOption(static_cast<char>(c), accepted);
        std::string name(matched->name);
        if (args.has(name)) usageError("The option " + name + " was given twice.");
        args.options[name] = matched->takesValue() ? std::string(optarg) : std::string();
    }
    for (int i = optind; i < argc; ++i) {
        const std::string w = argv[static_cast<std::size_t>(i)];
        if (!w.empty() && w[0] == '\x01')
            args.positional.push_back(keptBack[std::stoul(w.substr(1))]);
        else
            args.positional.push_back(w);
    }
    return args;
}

} // namespace orvane::cli
