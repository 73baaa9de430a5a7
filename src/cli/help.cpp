// The text of --help: every command, the formats, the field syntax, the CSV
// rules and the exit codes. Commands come from the command table and formats
// from the engine's drivers, so that neither list can drift from what the
// program accepts.
#include "cli/help.h"

#include "cli/commands.h"
#include "engine/engine.h"

namespace orvane::cli {
namespace {

constexpr std::size_t nameColumn = 14;

// A name and its text, the text's lines indented to one column.
std::string describe(std::string_view name, std::string_view text)
{
    const std::string indent(2 + nameColumn, ' ');
    std::string s = "  " + std::string(name);
    s += name.size() < nameColumn ? std::string(nameColumn - name.size(), ' ') : "\n" + indent;
    for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos; text.remove_prefix(nl + 1))
        s += std::string(text.substr(0, nl)) + "\n" + indent;
    return s + std::string(text) + "\n";
}

// The formats the engine describes; formats whose DB is the same thing
// share one entry.
std::string formatsText()
{
    std::string s = "Formats (-f FORMAT, --format FORMAT; Access is the default):\n";
    const auto formats = engine::builtinFormats();
    for (std::size_t i = 0; i < formats.size();) {
        std::string names(formats[i].name);
        std::size_t j = i + 1;
        for (; j < formats.size() && formats[j].argument == formats[i].argument; ++j)
            names += ", " + std::string(formats[j].name);
        s += describe(names, formats[i].argument);
        i = j;
    }
    return s;
}

std::string usageLines()
{
    std::string s = "Usage:\n";
    for (const auto& c : commandTable()) s += "  orvane-cli " + std::string(c.name) + " " + std::string(c.usage) + "\n";
    return s;
}

} // namespace

std::string shortUsage()
{
    return usageLines() + "Run 'orvane-cli --help' for the formats, fields, CSV rules and exit codes,\n"
                          "and 'orvane-cli COMMAND --help' for one command.\n";
}

std::string commandHelp(const Command& c)
{
    std::string s = "Usage: orvane-cli " + std::string(c.name) + " " + std::string(c.usage) + "\n\n" +
                    std::string(c.description) + "\n\nOptions:\n";
    std::vector<CommandOption> options = c.options;
    options.push_back({"--help", "", "", "this text"});
    constexpr std::size_t column = 26;
    for (const auto& o : options) {
        std::string left = "  " + (o.shortName.empty() ? std::string("    ") : std::string(o.shortName) + ", ") +
                           std::string(o.name) + (o.takesValue() ? " " + std::string(o.valueName) : "");
        left += left.size() < column ? std::string(column - left.size(), ' ') : "\n" + std::string(column, ' ');
        s += left + std::string(o.help) + "\n";
    }
    if (c.name != "create" && c.name != "compact" && c.name != "repair")
        s += "\nFORMAT is one of the formats of 'orvane-cli --help'.\n";
    return s;
}

std::string helpText()
{
    std::string s = "orvane-cli: look at and change databases from scripts, with the engine of Orvane.\n\n" + usageLines();
    s += "  orvane-cli --help | help      this text\n"
         "  orvane-cli COMMAND --help     one command with its options\n"
         "  orvane-cli --version          the version\n";
    s += "\nCommands (orvane-cli COMMAND --help shows one with its options):\n";
    for (const auto& c : commandTable()) s += describe(c.name, c.description);
    s += "\n";
    s += formatsText();
    s += R"(  Format names are matched without regard to case; quote those with spaces.

Fields (create-table, add-field): NAME:TYPE[:SIZE][:counter]
  TYPE is a type name or its code: Boolean (1), Byte (2), Integer (3),
  Long Integer (4), Currency (5), Single (6), Double (7), Date/Time (8),
  Text (10), Binary (11), Memo (12). Case and spaces do not matter
  ("LongInteger", "long", "datetime"); short forms: bool, int, date.
  SIZE is for Text fields, 1 to 255 characters (50 when left out).
  counter makes a Long Integer field a counter, numbered by the database.
  Examples: ID:long:counter  Name:Text:40  Born:datetime  Notes:Memo

Conditions (export --where, find) use the engine's condition language:
  [Name] = 'Smith' And [Born] < #1990-01-01#, [City] Like 'Lon*',
  [Amount] Between 10 And 20, [Notes] Is Null, ...

CSV (RFC 4180, UTF-8):
  Fields are separated by commas and records end with CRLF (import also
  reads LF and CR). A field is put in double quotes only when it holds a
  comma, a quote, CR or LF; a quote inside is doubled. A null is an empty
  field; an empty text is "". Values are written in the engine's text
  forms: Boolean 1 or 0; numbers as the shortest exact text; Currency with
  up to four decimals; Date/Time as YYYY-MM-DD or YYYY-MM-DD HH:MM:SS;
  Binary as 0x and hex digits. Import reads the same forms (and M/D/YYYY
  dates, True/False, Yes/No). A counter field is numbered by the database:
  leave its column out or empty. Empty lines are skipped, except in a file
  of one column, where an empty line is a record with a null value.
  export and find write other separators with --delimiter CHAR (a field
  holding CHAR is quoted), leave out the header with --no-header and write
  nulls as TEXT with --null TEXT (a text equal to TEXT is then quoted).

Exit codes:
  0  success
  1  find: no record matches
  2  an error; standard error says "orvane-cli: error NNNN: text", where
     NNNN is the engine's error number (3001 for a wrong command line)
)";
    return s;
}

} // namespace orvane::cli
