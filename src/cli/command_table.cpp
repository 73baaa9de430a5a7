// The table of commands with their options and argument counts.
#include "cli/commands.h"

#include <cstdint>
#include <cstdio>

#include "engine/error.h"

namespace orvane::cli {
namespace {

const CommandOption formatOption{"--format", "-f", true};

} // namespace

const std::vector<Command>& commandTable()
{
    static const std::vector<Command> table{
        {"tables", "[--system] [-f FORMAT] DB", {formatOption, {"--system", "", false}}, 1, 1, runTables},
        {"schema", "[-f FORMAT] DB TABLE", {formatOption}, 2, 2, runSchema},
        {"export", "[-f FORMAT] [--where CONDITION] DB TABLE", {formatOption, {"--where", "-w", true}}, 2, 2,
         runExport},
        {"find", "[-f FORMAT] DB TABLE CONDITION", {formatOption}, 3, 3, runFind},
        {"import", "[-f FORMAT] DB TABLE FILE.csv", {formatOption}, 3, 3, runImport},
        {"create", "[--version 1.0|1.1] FILE", {{"--version", "", true}}, 1, 1, runCreate},
        {"create-table", "[-f FORMAT] DB TABLE FIELD...", {formatOption}, 3, SIZE_MAX, runCreateTable},
        {"add-field", "[-f FORMAT] DB TABLE FIELD", {formatOption}, 3, 3, runAddField},
        {"add-index", "[-f FORMAT] [--primary] [--unique] DB TABLE NAME FIELDS",
         {formatOption, {"--primary", "", false}, {"--unique", "", false}}, 4, 4, runAddIndex},
        {"delete-index", "[-f FORMAT] DB TABLE NAME", {formatOption}, 3, 3, runDeleteIndex},
        {"delete-table", "[-f FORMAT] DB TABLE", {formatOption}, 2, 2, runDeleteTable},
        {"compact", "SRC DST", {}, 2, 2, runCompact},
        {"repair", "FILE", {}, 1, 1, runRepair},
        {"copy", "[-f FORMAT] [--to-format FORMAT] [--replace] SRC DEST",
         {formatOption, {"--to-format", "", true}, {"--replace", "", false}}, 2, 2, runCopy},
    };
    return table;
}

const Command* findCommand(std::string_view name)
{
    for (const auto& c : commandTable())
        if (c.name == name) return &c;
    return nullptr;
}

DatabaseTarget databaseTarget(const Arguments& args)
{
    return targetFor(args.value("--format", "Access"), args.positional.at(0));
}

std::unique_ptr<engine::Database> openDatabase(const Arguments& args, engine::Engine& engine, bool readOnly)
{
    DatabaseTarget t = databaseTarget(args);
    return engine.open(t.name, false, readOnly, t.connect);
}

std::unique_ptr<engine::RowSet> openTableRows(const Arguments& args, engine::Engine& engine)
{
    DatabaseTarget t = databaseTarget(args);
    return engine.openRows(t.name, t.connect, args.positional.at(1));
}

void writeOut(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        engine::fail(engine::ErrorCode::IoError, "The output could not be written.");
}

void flushOut()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        engine::fail(engine::ErrorCode::IoError, "The output could not be written.");
}

} // namespace orvane::cli
