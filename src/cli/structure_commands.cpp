// Commands that change a table's structure: create and delete tables, add
// fields, add and delete indexes.
#include "cli/commands.h"

#include <cstdio>

#include "cli/field_spec.h"
#include "engine/index_spec.h"
#include "engine/error.h"
#include "engine/names.h"

namespace orvane::cli {
namespace {

// Some formats store a type as another (an xBase Long Integer is a number
// of 11 digits, which reads back as Double): each such field is named on
// standard error, so that a script learns what it made.
void noteStoredTypes(engine::Database& db, const std::string& table, const std::vector<engine::FieldDef>& asked)
{
    for (const auto& stored : db.fields(table))
        for (const auto& a : asked)
            if (engine::sameName(a.name, stored.name) && a.type != stored.type)
                std::fprintf(stderr, "orvane-cli: note: the field %s was made as %s and reads back as %s.\n",
                             engine::quote(stored.name).c_str(), std::string(typeDisplayName(a.type)).c_str(),
                             std::string(typeDisplayName(stored.type)).c_str());
}

} // namespace

int runCreateTable(const Arguments& args, engine::Engine& engine)
{
    std::vector<engine::FieldDef> fields;
    for (std::size_t i = 2; i < args.positional.size(); ++i) fields.push_back(parseFieldSpec(args.positional[i]));
    auto db = openDatabase(args, engine, false);
    db->createTable(args.positional[1], fields);
    noteStoredTypes(*db, args.positional[1], fields);
    return 0;
}

int runAddField(const Arguments& args, engine::Engine& engine)
{
    engine::FieldDef field = parseFieldSpec(args.positional[2]);
    auto db = openDatabase(args, engine, false);
    db->addField(args.positional[1], field);
    noteStoredTypes(*db, args.positional[1], {field});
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

int runReindex(const Arguments& args, engine::Engine& engine)
{
    auto db = openDatabase(args, engine, false);
    for (const auto& file : db->rebuildIndexes(args.positional[1])) writeOut(file + "\n");
    return 0;
}

int runDeleteTable(const Arguments& args, engine::Engine& engine)
{
    auto db = openDatabase(args, engine, false);
    db->deleteTable(args.positional[1]);
    return 0;
}

} // namespace orvane::cli
