// Commands that change a table's structure: create and delete tables, add
// fields, add and delete indexes.
#include "cli/commands.h"

#include "cli/field_spec.h"
#include "engine/index_spec.h"

namespace orvane::cli {

int runCreateTable(const Arguments& args, engine::Engine& engine)
{
    std::vector<engine::FieldDef> fields;
    for (std::size_t i = 2; i < args.positional.size(); ++i) fields.push_back(parseFieldSpec(args.positional[i]));
    auto db = openDatabase(args, engine, false);
    db->createTable(args.positional[1], fields);
    return 0;
}

int runAddField(const Arguments& args, engine::Engine& engine)
{
    engine::FieldDef field = parseFieldSpec(args.positional[2]);
    auto db = openDatabase(args, engine, false);
    db->addField(args.positional[1], field);
    return 0;
}

int runAddIndex(const Arguments& args, engine::Engine& engine)
{
    engine::IndexDef index;
    index.name = args.positional[2];
    index.fields = engine::parseIndexFields(args.positional[3]);
    index.primary = args.has("--primary");
    index.unique = args.has("--unique");
    auto db = openDatabase(args, engine, false);
    db->addIndex(args.positional[1], index);
    return 0;
}

int runDeleteIndex(const Arguments& args, engine::Engine& engine)
{
    auto db = openDatabase(args, engine, false);
    db->deleteIndex(args.positional[1], args.positional[2]);
    return 0;
}

int runDeleteTable(const Arguments& args, engine::Engine& engine)
{
    auto db = openDatabase(args, engine, false);
    db->deleteTable(args.positional[1]);
    return 0;
}

} // namespace orvane::cli
