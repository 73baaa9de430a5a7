// orvane-cli: the scriptable companion of Orvane. Reads the command word,
// runs the command with the engine and turns every failure into one line on
// standard error and exit code 2.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/help.h"
#include "engine/engine.h"
#include "engine/error.h"
#ifdef ORVANE_CLI_LINKED_JET_READER
#include "engine/jet/reader/reader_server.h"
#include "engine/jet/reader_client.h"
#endif

namespace {

using namespace orvane;

constexpr int exitFailure = 2;

int report(int number, const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "orvane-cli: error %d: %s\n", number, text.c_str());
    return exitFailure;
}

constexpr int exitUsage = 2;

int run(const std::vector<std::string>& words)
{
    if (words.empty()) {
        // No command: the usage goes to standard error, as a wrong command
        // line's message does, and the exit code says it was not run.
        std::fputs(cli::shortUsage().c_str(), stderr);
        return exitUsage;
    }
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        const cli::Command* about = words.size() > 1 ? cli::findCommand(words[1]) : nullptr;
        if (words.size() > 1 && !about) cli::usageError("Unknown command '" + words[1] + "'.");
        cli::writeOut(about ? cli::commandHelp(*about) : cli::helpText());
        return 0;
    }
    if (words[0] == "--version") {
        cli::writeOut("orvane-cli " ORVANE_VERSION "\n");
        return 0;
    }
    const cli::Command* command = cli::findCommand(words[0]);
    if (!command) cli::usageError("Unknown command '" + words[0] + "'.");
    std::vector<std::string> rest(words.begin() + 1, words.end());
    cli::Arguments args = cli::parseArguments(rest, command->options, command->name);
    if (args.has("--help")) {
        cli::writeOut(cli::commandHelp(*command));
        return 0;
    }
    std::size_t n = args.positional.size();
    if (n < command->minPositional || n > command->maxPositional)
        cli::usageError(std::string(n < command->minPositional ? "Too few" : "Too many") + " arguments for '" +
                        std::string(command->name) + "'; its usage is: orvane-cli " + std::string(command->name) +
                        " " + std::string(command->usage) + ".");

    engine::Engine engine;
#ifdef ORVANE_CLI_LINKED_JET_READER
    // This program runs one thread, so an Access file's reader starts as a
    // fork of it rather than a program loaded anew: a good part of the time
    // of a short export.
    engine::jet::ReaderClient::useLinkedReader(&engine::jet::serveInThisProcess);
#endif
    // The engine reads its settings file, as the windows have it do at start.
    engine.setOption(1, "korrib.ini");
    return command->run(args, engine);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    try {
        int code = run(words);
        cli::flushOut();
        return code;
    } catch (const engine::Error& e) {
        return report(e.number(), e.text());
    } catch (const std::bad_alloc&) {
        return report(static_cast<int>(engine::ErrorCode::Internal), "Out of memory.");
    } catch (const std::exception& e) {
        return report(static_cast<int>(engine::ErrorCode::Internal), std::string("Internal error: ") + e.what());
    }
}
