// export and find: records as CSV. Export streams the table through the row
// set's scan and writes each record as it goes, so memory stays flat however
// large the table is.
#include "cli/commands.h"

#include "cli/csv_writer.h"
#include "engine/expr/condition.h"
#include "engine/rowset.h"

namespace orvane::cli {
namespace {

std::string headerLine(const engine::RowSet& rows)
{
    std::string line;
    for (std::size_t i = 0; i < rows.fields().size(); ++i) {
        if (i) line += ',';
        appendCsvText(line, rows.fields()[i].name);
    }
    line += csvRecordEnd;
    return line;
}

void appendRecordLine(std::string& out, const std::vector<engine::Value>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        appendCsvValue(out, values[i]);
    }
    out += csvRecordEnd;
}

void readCurrent(const engine::RowSet& rows, std::vector<engine::Value>& values)
{
    values.resize(rows.fields().size());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = rows.value(static_cast<int>(i));
}

} // namespace

int runExport(const Arguments& args, engine::Engine& engine)
{
    auto rows = openTableRows(args, engine);
    std::unique_ptr<engine::expr::Condition> where;
    if (args.has("--where")) where = engine::expr::parseCondition(args.value("--where"), rows->fields());

    std::string out = headerLine(*rows);
    constexpr std::size_t flushAt = 64 * 1024;
    rows->forEachRecord([&](const engine::Record& r) {
        if (where && !engine::expr::matches(*where, r.values)) return true;
        appendRecordLine(out, r.values);
        if (out.size() >= flushAt) {
            writeOut(out);
            out.clear();
        }
        return true;
    });
    writeOut(out);
    return 0;
}

int runFind(const Arguments& args, engine::Engine& engine)
{
    auto rows = openTableRows(args, engine);
    rows->findFirst(args.positional[2]);
    if (rows->noMatch() || !rows->hasCurrent()) return 1;
    std::vector<engine::Value> values;
    readCurrent(*rows, values);
    std::string out = headerLine(*rows);
    appendRecordLine(out, values);
    writeOut(out);
    return 0;
}

} // namespace orvane::cli
