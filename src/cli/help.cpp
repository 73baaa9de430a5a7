// The text of --help: every command, the formats, the field syntax, the CSV
// rules and the exit codes. Commands come from the command table and formats
// from the engine's drivers, so that neither list can drift from what the
// program accepts.
#include "cli/help.h"

#include "cli/commands.h"
#include "engine/engine.h"

namespace orvane::cli {
namespace {

// The formats the engine describes; formats whose DB is the same thing
// share one entry.
std::string formatsText()
{
    constexpr std::size_t column = 14;
    const std::string indent(2 + column, ' ');
    std::string s = "Formats (-f FORMAT, --format FORMAT; Access is the default):\n";
    const auto formats = engine::builtinFormats();
    for (std::size_t i = 0; i < formats.size();) {
        std::string names(formats[i].name);
        std::size_t j = i + 1;
        for (; j < formats.size() && formats[j].argument == formats[i].argument; ++j)
            names += ", " + std::string(formats[j].name);
        std::string_view argument = formats[i].argument;
        if (names.size() < column)
            s += "  " + names + std::string(column - names.size(), ' ');
        else
            s += "  " + names + "\n" + indent;
        for (std::size_t nl; (nl = argument.find('\n')) != std::string_view::npos; argument.remove_prefix(nl + 1))
            s += std::string(argument.substr(0, nl)) + "\n" + indent;
        s += std::string(argument) + "\n";
        i = j;
    }
    return s;
}

} // namespace

std::string helpText()
{
    std::string s =
        "orvane-cli: look at and change databases from scripts, with the engine of Orvane.\n"
        "\n"
        "Usage:\n";
    for (const auto& c : commandTable()) s += "  orvane-cli " + std::string(c.name) + " " + std::string(c.usage) + "\n";
    s += "  orvane-cli --help | help      this text\n"
         "  orvane-cli --version          the version\n";
    s += R"(
Commands:
  tables        one table name a line: the user tables; --system adds the
                system tables.
  schema        one line per field, then one per index, tab-separated:
                  field  NAME  TYPE NAME  SIZE  ATTRIBUTES  (16 = counter)
                  index  NAME  FIELDS  Unique|Duplicates OK  Primary|Not Primary
  export        the table's records as CSV with a header row of field names;
                --where CONDITION keeps the records it matches.
  find          the first record that CONDITION matches, as CSV with its
                header; exit code 1 when no record matches.
  import        appends the records of a CSV file (- reads standard input).
                Its header row names the fields; fields it leaves out stay
                empty. Each record is written as it is read: a bad record
                stops the import with an error naming its line and field,
                and the records before it stay written.
  create        a new empty database file in format 1.1 (the default) or
                1.0, with the locale ";LANGID=0x0809;CP=1252;COUNTRY=0".
  create-table  a new table with the fields given.
  add-field     appends a field to a table.
  add-index     adds an index; FIELDS such as "+Name;-Date" (+ ascending,
                the default; - descending; [brackets] around a name with ';').
  delete-index, delete-table
  compact       copies database SRC into the new file DST, compacted; SRC is
                not changed.
  repair        repairs a damaged database file in place.

)";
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

Exit codes:
  0  success
  1  find: no record matches
  2  an error; standard error says "orvane-cli: error NNNN: text", where
     NNNN is the engine's error number (3001 for a wrong command line)
)";
    return s;
}

} // namespace orvane::cli
