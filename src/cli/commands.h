// The commands of orvane-cli: what each accepts, and the functions that run
// them. A command returns the exit code (0 success, 1 find without a match)
// and throws engine::Error for every failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/formats.h"
#include "engine/engine.h"

namespace orvane::cli {

using CommandFunction = int (*)(const Arguments&, engine::Engine&);

// One command of the table: adding a command is one entry here and its
// function; its usage, help and option parsing follow from the entry.
struct Command {
    std::string_view name;
    std::string_view usage;  // the arguments after the name, for --help and usage errors
    std::vector<CommandOption> options;
    std::size_t minPositional;
    std::size_t maxPositional;  // SIZE_MAX for "any number"
    CommandFunction run;
    std::string_view description;  // what it does, lines of at most 60 characters
};

const std::vector<Command>& commandTable();
const Command* findCommand(std::string_view name);

// The database argument (the first positional) with the -f format.
DatabaseTarget databaseTarget(const Arguments& args);
// Opens the database named by the first positional argument and -f.
std::unique_ptr<engine::Database> openDatabase(const Arguments& args, engine::Engine& engine, bool readOnly);
// A row set on the table named by the second positional argument.
std::unique_ptr<engine::RowSet> openTableRows(const Arguments& args, engine::Engine& engine);

// The options several commands share.
extern const CommandOption formatOption;
// The CSV output options of export and find.
extern const std::vector<CommandOption> csvOutputOptions;

// Standard output, checked: a failed write (a full disk, a closed pipe)
// becomes Error(IoError).
void writeOut(std::string_view text);
void flushOut();

// catalogue_commands.cpp
int runTables(const Arguments&, engine::Engine&);
int runSchema(const Arguments&, engine::Engine&);
// export_commands.cpp
int runExport(const Arguments&, engine::Engine&);
int runFind(const Arguments&, engine::Engine&);
// import_command.cpp
int runImport(const Arguments&, engine::Engine&);
// structure_commands.cpp
int runCreateTable(const Arguments&, engine::Engine&);
int runReindex(const Arguments&, engine::Engine&);
int runAddField(const Arguments&, engine::Engine&);
int runAddIndex(const Arguments&, engine::Engine&);
int runDeleteIndex(const Arguments&, engine::Engine&);
int runDeleteTable(const Arguments&, engine::Engine&);
// file_commands.cpp
int runCreate(const Arguments&, engine::Engine&);
int runCompact(const Arguments&, engine::Engine&);
int runRepair(const Arguments&, engine::Engine&);
// copy_command.cpp
int runCopy(const Arguments&, engine::Engine&);

} // namespace orvane::cli
