// tables and schema: the table catalogue and a table's structure, one item
// a line, tab-separated where a line has several columns, or as SQL.
#include "cli/commands.h"

#include "cli/field_spec.h"
#include "cli/schema_sql.h"
#include "engine/names.h"
#include "engine/value.h"

namespace orvane::cli {

int runTables(const Arguments& args, engine::Engine& engine)
{
    auto db = openDatabase(args, engine, true);
    bool withSystem = args.has("--system");
    std::string out;
    for (const auto& t : db->tables())
        if (withSystem || !t.system) out += t.name + "\n";
    writeOut(out);
    return 0;
}

int runSchema(const Arguments& args, engine::Engine& engine)
{
    if (args.has("--dialect") && !args.has("--sql")) usageError("The option --dialect goes with --sql.");
    const SqlDialect dialect = sqlDialectNamed(args.value("--dialect", "sqlite"));
    auto db = openDatabase(args, engine, true);
    const std::string& table = args.positional[1];
    if (args.has("--sql")) {
        std::string stored = table;
        for (const auto& t : db->tables())
            if (engine::sameName(t.name, table)) stored = t.name;
        writeOut(tableSql(stored, db->fields(table), db->indexes(table), dialect));
        return 0;
    }
    std::string out;
    for (const auto& f : db->fields(table)) {
        out += "field\t" + f.name + "\t" + std::string(engine::type::shownName(f.type, f.attributes)) + "\t" + std::to_string(f.size) +
               "\t" + std::to_string(f.attributes) + "\n";
    }
    for (const auto& i : db->indexes(table)) {
        out += "index\t" + i.name + "\t" + (i.unreadable ? std::string("(damaged: cannot be read)") : i.fieldText()) + "\t" + (i.unique ? "Unique" : "Duplicates OK") + "\t" +
               (i.primary ? "Primary" : "Not Primary") + "\n";
    }
    writeOut(out);
    return 0;
}

} // namespace orvane::cli
