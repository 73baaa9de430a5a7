// Commands on database files: create a new native database, compact one into
// a new file, repair one in place.
#include "cli/commands.h"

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
    engine.compact(args.positional[0], args.positional[1]);
    for (const auto& w : engine.compactWarnings()) std::fprintf(stderr, "orvane-cli: warning: %s\n", w.c_str());
    return 0;
}

int runRepair(const Arguments& args, engine::Engine& engine)
{
    // A sound file is left as it was, and nothing is said; a rebuilt one is
    // reported, with what could not be kept.
    engine::RepairSummary s = engine.repair(args.positional[0]);
    if (!s.rebuilt) return 0;
    auto records = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
    std::string out = "The database was damaged and has been rebuilt: " + records(s.rowsSaved) + " saved";
    if (s.rowsFromLostPages) out += " (" + std::to_string(s.rowsFromLostPages) + " of them found on pages no table led to)";
    if (s.rowsLost) out += ", " + records(s.rowsLost) + " could not be saved";
    if (s.pagesLost) out += ", " + std::to_string(s.pagesLost) + (s.pagesLost == 1 ? " page" : " pages") + " could not be read";
    out += ".\n";
    for (const auto& notice : s.notices) out += notice + "\n";
    writeOut(out);
    return 0;
}

} // namespace orvane::cli
