// Commands on database files: create a new native database, compact one into
// a new file, repair one in place.
#include "cli/commands.h"
#include "cli/terminal_progress.h"

#include <cstdio>

namespace orvane::cli {
namespace {

// The locale every new database is created with, as the program's windows do.
constexpr std::string_view newDatabaseLocale = ";LANGID=0x0809;CP=1252;COUNTRY=0";

} // namespace

int runCreate(const Arguments& args, engine::Engine& engine)
{
    // The engine's format option: 1 makes format 1.0, 0 its default, 1.1.
    std::string version = args.value("--version", "1.1");
    int option = 0;
    if (version == "1.0")
        option = 1;
    else if (version != "1.1")
        usageError("Unknown database version '" + version + "'; use 1.0 or 1.1.");
    auto db = engine.create(args.positional[0], newDatabaseLocale, option);
    db->close();
    return 0;
}

int runCompact(const Arguments& args, engine::Engine& engine)
{
    TerminalProgress progress;
    engine.compact(args.positional[0], args.positional[1], progress.callback());
    for (const auto& w : engine.compactWarnings()) std::fprintf(stderr, "orvane-cli: warning: %s\n", w.c_str());
    return 0;
}

int runRepair(const Arguments& args, engine::Engine& engine)
{
    // A sound file is left as it was, and nothing is said; a rebuilt one is
    // reported, with what could not be kept and where the original is.
    engine::RepairSummary s;
    {
        TerminalProgress progress;
        s = engine.repair(args.positional[0], progress.callback());
    }
    writeOut(engine::repairReport(s));
    return 0;
}

} // namespace orvane::cli
