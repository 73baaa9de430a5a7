// export and find: records as CSV (with the delimiter, header and null text
// asked for). Export streams the table through the row set's scan and writes
// each record as it goes, so memory stays flat however large the table is.
#include "cli/commands.h"

#include <cstdio>

#include "cli/csv_writer.h"
#include "engine/error.h"
#include "engine/expr/condition.h"
#include "engine/names.h"
#include "engine/rowset.h"

namespace orvane::cli {
namespace {

// The writer of --delimiter and --null. The delimiter is one character
// (\t or "tab" for a tab); one that CSV itself uses is refused.
CsvWriter outputWriter(const Arguments& args)
{
    std::string d = args.value("--delimiter", ",");
    if (d == "\\t" || engine::sameName(d, "tab")) d = "\t";
    if (d.size() != 1 || d[0] == '"' || d[0] == '\r' || d[0] == '\n' || d[0] == '\0')
        usageError("The delimiter " + engine::quote(d) +
                   " cannot be used: give one character other than a quote or a line break.");
    std::string null = args.value("--null");
    if (null.find_first_of(std::string{d[0], '"', '\r', '\n'}) != std::string::npos)
        usageError("The null text " + engine::quote(null) + " cannot hold the delimiter, a quote or a line break.");
    return CsvWriter(d[0], null);
}

// The header row, or nothing with --no-header.
std::string headerLine(const engine::RowSet& rows, const CsvWriter& csv, const Arguments& args)
{
    std::string line;
    if (args.has("--no-header")) return line;
    for (std::size_t i = 0; i < rows.fields().size(); ++i) {
        if (i) line += csv.delimiter();
        csv.appendText(line, rows.fields()[i].name);
    }
    line += csvRecordEnd;
    return line;
}

void appendRecordLine(std::string& out, const std::vector<engine::Value>& values, const CsvWriter& csv)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += csv.delimiter();
        csv.appendValue(out, values[i]);
    }
    out += csvRecordEnd;
}

void readCurrent(const engine::RowSet& rows, std::vector<engine::Value>& values)
{
    values.resize(rows.fields().size());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = rows.value(static_cast<int>(i));
}

// A damaged table is read as far as it can be; the user is told that
// records may be missing from what was `done` ("exported", "searched").
void warnIfDamaged(const engine::RowSet& rows, const Arguments& args, const char* done)
{
    if (std::string damage = rows.damage(); !damage.empty())
        std::fprintf(stderr, "orvane-cli: warning: the table %s is damaged (%s); the records that could be read were %s.\n",
                     engine::quote(args.positional.at(1)).c_str(), damage.c_str(), done);
}

} // namespace

int runExport(const Arguments& args, engine::Engine& engine)
{
    const CsvWriter csv = outputWriter(args);
    auto rows = openTableRows(args, engine);
    std::unique_ptr<engine::expr::Condition> where;
    if (args.has("--where")) where = engine::expr::parseCondition(args.value("--where"), rows->fields());

    std::string out = headerLine(*rows, csv, args);
    constexpr std::size_t flushAt = 64 * 1024;
    rows->forEachRecord([&](const engine::Record& r) {
        if (where && !engine::expr::matches(*where, r.values)) return true;
        appendRecordLine(out, r.values, csv);
        if (out.size() >= flushAt) {
            writeOut(out);
            out.clear();
        }
        return true;
    });
    writeOut(out);
    warnIfDamaged(*rows, args, "exported");
    return 0;
}

int runFind(const Arguments& args, engine::Engine& engine)
{
    const CsvWriter csv = outputWriter(args);
    auto rows = openTableRows(args, engine);
    rows->findFirst(args.positional[2]);
    warnIfDamaged(*rows, args, "searched");
    if (rows->noMatch() || !rows->hasCurrent()) return 1;
    std::vector<engine::Value> values;
    readCurrent(*rows, values);
    std::string out = headerLine(*rows, csv, args);
    appendRecordLine(out, values, csv);
    writeOut(out);
    return 0;
}

} // namespace orvane::cli
