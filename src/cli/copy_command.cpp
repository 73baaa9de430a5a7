// orvane-cli copy: every user table of one database into another (a data
// source, say), with its fields, indexes and records, through the engine's
// copy operation. A table that exists at the destination is refused unless
// --replace is given; progress goes to standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "engine/copy/copy_database.h"
#include "engine/error.h"
#include "engine/names.h"

namespace orvane::cli {

int runCopy(const Arguments& args, engine::Engine& engine)
{
    DatabaseTarget from = targetFor(args.value("--format", "Access"), args.positional.at(0));
    DatabaseTarget to = targetFor(args.value("--to-format", "Access"), args.positional.at(1));
    auto source = engine.open(from.name, false, true, from.connect);
    auto target = engine.open(to.name, false, false, to.connect);
    const auto plan = engine::planCopy(*source, [](engine::FieldDef f) { return f; });
    const bool replace = args.has("--replace");
    auto existing = [&](const std::string& name) -> std::string {
        for (const auto& t : target->tables())
            if (!t.system && engine::sameName(t.name, name)) return t.name;
        return {};
    };
    // A table's copy includes the tables of its fields' values.
    auto madeBy = [](const engine::TableCopy& table) {
        std::vector<std::string> names{table.name};
        for (const auto& v : table.values) names.push_back(v.table);
        return names;
    };
    if (!replace)
        for (const auto& table : plan)
            for (const auto& name : madeBy(table))
                if (!existing(name).empty())
                    engine::fail(engine::ErrorCode::TableExists,
                                 "The table " + engine::quote(name) +
                                     " already exists at the destination; give --replace to copy over it.");
    for (const auto& table : plan) {
        std::fprintf(stderr, "Copying %s...\n", engine::quote(table.name).c_str());
        for (const auto& name : madeBy(table))
            if (std::string old = existing(name); !old.empty()) target->deleteTable(old);
        engine::copyTables(*source, {table}, *target, "The copy");
    }
    std::fprintf(stderr, "Copied %zu %s.\n", plan.size(), plan.size() == 1 ? "table" : "tables");
    return 0;
}

} // namespace orvane::cli
