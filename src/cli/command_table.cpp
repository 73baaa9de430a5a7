// The table of commands with their options, argument counts and help.
#include "cli/commands.h"

#include <cstdint>
#include <cstdio>

#include "engine/error.h"

namespace orvane::cli {

const CommandOption formatOption{"--format", "-f", "FORMAT", "the database's format (Access is the default)"};

const std::vector<CommandOption> csvOutputOptions{
    {"--delimiter", "-d", "CHAR", "separate fields with CHAR instead of a comma (\\t or tab for a tab)"},
    {"--no-header", "", "", "leave out the header row of field names"},
    {"--null", "", "TEXT", "write a null as TEXT instead of an empty field"},
};

namespace {

std::vector<CommandOption> with(std::vector<CommandOption> options, const std::vector<CommandOption>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

} // namespace

const std::vector<Command>& commandTable()
{
    static const std::vector<Command> table{
        {"tables", "[--system] [-f FORMAT] DB",
         {formatOption, {"--system", "", "", "list the system tables too"}}, 1, 1, runTables,
         "One table name a line: the user tables; --system adds the\nsystem tables."},
        {"schema", "[-f FORMAT] DB TABLE [--sql [--dialect sqlite|postgresql]]",
         {formatOption, {"--sql", "", "", "print CREATE TABLE and CREATE INDEX statements"},
          {"--dialect", "", "NAME", "the SQL of --sql: sqlite (the default) or postgresql"}},
         2, 2, runSchema,
         "One line per field, then one per index, tab-separated:\n"
         "  field  NAME  TYPE NAME  SIZE  ATTRIBUTES  (16 = counter)\n"
         "  index  NAME  FIELDS  Unique|Duplicates OK  Primary|Not Primary\n"
         "--sql prints the table as SQL statements instead."},
        {"export", "[-f FORMAT] [--where CONDITION] [-d CHAR] [--no-header] [--null TEXT] DB TABLE",
         with({formatOption, {"--where", "-w", "CONDITION", "keep the records CONDITION matches"}}, csvOutputOptions),
         2, 2, runExport,
         "The table's records as CSV with a header row of field names;\n--where CONDITION keeps the records it matches."},
        {"find", "[-f FORMAT] [-d CHAR] [--no-header] [--null TEXT] DB TABLE CONDITION",
         with({formatOption}, csvOutputOptions), 3, 3, runFind,
         "The first record that CONDITION matches, as CSV with its\nheader; exit code 1 when no record matches."},
        {"import", "[-f FORMAT] DB TABLE FILE.csv", {formatOption}, 3, 3, runImport,
         "Appends the records of a CSV file (- reads standard input).\n"
         "Its header row names the fields; fields it leaves out stay\n"
         "empty. Each record is written as it is read: a bad record\n"
         "stops the import with an error naming its line and field,\n"
         "and the records before it stay written."},
        {"create", "[--version 1.0|1.1] FILE", {{"--version", "", "VERSION", "the file format: 1.1 (the default) or 1.0"}},
         1, 1, runCreate,
         "A new empty database file in format 1.1 (the default) or\n1.0, with the locale \";LANGID=0x0809;CP=1252;COUNTRY=0\"."},
        {"create-table", "[-f FORMAT] DB TABLE FIELD...", {formatOption}, 3, SIZE_MAX, runCreateTable,
         "A new table with the fields given."},
        {"add-field", "[-f FORMAT] DB TABLE FIELD", {formatOption}, 3, 3, runAddField, "Appends a field to a table."},
        {"add-index", "[-f FORMAT] [--primary] [--unique] DB TABLE NAME FIELDS",
         {formatOption, {"--primary", "", "", "make it the table's primary index"},
          {"--unique", "", "", "allow each value once"}},
         4, 4, runAddIndex,
         "Adds an index; FIELDS such as \"+Name;-Date\" (+ ascending,\n"
         "the default; - descending; [brackets] around a name with ';')."},
        {"delete-index", "[-f FORMAT] DB TABLE NAME", {formatOption}, 3, 3, runDeleteIndex, "Deletes an index."},
        {"delete-table", "[-f FORMAT] DB TABLE", {formatOption}, 2, 2, runDeleteTable,
         "Deletes a table with its records."},
        {"reindex", "[-f FORMAT] DB TABLE", {formatOption}, 2, 2, runReindex,
         "Rebuilds every index file of an xBase table from its\n"
         "records, for index files another program left stale;\n"
         "prints each file written, one a line."},
        {"compact", "SRC DST", {}, 2, 2, runCompact,
         "Copies database SRC into the new file DST, compacted; SRC is\nnot changed."},
        {"repair", "FILE", {}, 1, 1, runRepair, "Repairs a damaged database file in place."},
        {"copy", "[-f FORMAT] [--to-format FORMAT] [--replace] SRC DEST",
         {formatOption, {"--to-format", "", "FORMAT", "the format of DEST (the default: Access)"},
          {"--replace", "", "", "replace tables that DEST already has"}},
         2, 2, runCopy,
         "Copies every user table of SRC, with its fields, indexes and\n"
         "records, into DEST (a data source, or a new database).\n"
         "A table that DEST already has is refused unless --replace."},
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
