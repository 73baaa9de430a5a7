// The text of --help: every command, the formats, the field syntax, the CSV
// rules and the exit codes. Commands come from the command table so that the
// list cannot drift from what the program accepts.
#include "cli/help.h"

#include "cli/commands.h"

namespace orvane::cli {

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

Formats (-f FORMAT, --format FORMAT; Access is the default):
  Access        DB is a database file.
  dBase III, dBase IV, FoxPro 2.0, FoxPro 2.5, Paradox 3.X
                DB is the directory of the tables.
  Btrieve       DB is the dictionary file (.ddf).
  ODBC          DB is the connect string, such as "DSN=sales;UID=me"; a
                string that begins with "ODBC;" is used as it is.
  Format names are matched without regard to case; quote those with spaces.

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
