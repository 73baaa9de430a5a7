// The checks Database makes once for every driver, in their order: open,
// writable, names by the driver's rules, the table and index found or not.
#include <gtest/gtest.h>

#include "contract_fixture.h"
#include "engine/rowset.h"

using namespace contract_test;

namespace {

const FieldDef extra{"Extra", type::Long, 4, 0};
const IndexDef byName{"ByName", {IndexField{"Name", false}}, false, false};

// Every operation of the contract on `table`, by name.
std::vector<std::pair<std::string, std::function<void(Database&)>>> operations(const std::string& table)
{
    return {
        {"tables", [](Database& db) { db.tables(); }},
        {"refreshTables", [](Database& db) { db.refreshTables(); }},
        {"createTable", [table](Database& db) { db.createTable(table + "2", {extra}); }},
        {"deleteTable", [table](Database& db) { db.deleteTable(table); }},
        {"fields", [table](Database& db) { db.fields(table); }},
        {"indexes", [table](Database& db) { db.indexes(table); }},
        {"addField", [table](Database& db) { db.addField(table, extra); }},
        {"addIndex", [table](Database& db) { db.addIndex(table, byName); }},
        {"deleteIndex", [table](Database& db) { db.deleteIndex(table, "ByName"); }},
        {"openRows", [table](Database& db) { db.openRows(table); }},
        {"openLoader", [table](Database& db) { db.openLoader(table); }},
    };
}

std::size_t userTables(Database& db)
{
    std::size_t n = 0;
    for (const auto& t : db.tables()) n += t.system ? 0 : 1;
    return n;
}

bool changes(const std::string& op)
{
    return op != "tables" && op != "refreshTables" && op != "fields" && op != "indexes" && op != "openRows";
}

class DatabaseContract : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(DatabaseContract, ClosedDatabaseRefusesEveryOperation)
{
    Fixture fx(GetParam());
    auto db = fx.open();
    db->close();
    db->close();  // twice is harmless
    for (const auto& [op, run] : operations("People"))
        EXPECT_EQ(errorOf([&] { run(*db); }), ErrorCode::DatabaseClosed) << op;
}

TEST_P(DatabaseContract, ReadOnlyRefusesEveryChangeBeforeLookingAtNamesOrTables)
{
    Fixture fx(GetParam());
    auto db = fx.open(true);
    // A table that is not there and a name no driver takes: ReadOnly comes first.
    for (const auto& [op, run] : operations("No.Such"))
        if (changes(op)) {
            std::string text;
            EXPECT_EQ(errorOf([&] { run(*db); }, &text), ErrorCode::ReadOnly) << op;
            EXPECT_NE(text.find("read-only"), std::string::npos) << op << ": " << text;
        }
    EXPECT_EQ(userTables(*db), 1u);
}

TEST_P(DatabaseContract, MissingTableIsTableNotFoundNamingIt)
{
    Fixture fx(GetParam());
    auto db = fx.open();
    for (const auto& [op, run] : operations("Nobody")) {
        if (op == "tables" || op == "refreshTables" || op == "createTable") continue;
        std::string text;
        EXPECT_EQ(errorOf([&] { run(*db); }, &text), ErrorCode::TableNotFound) << op;
        EXPECT_NE(text.find("'Nobody'"), std::string::npos) << op << ": " << text;
    }
}

TEST_P(DatabaseContract, TablesAreFoundWithoutRegardToCaseAndCreatedOnce)
{
    Fixture fx(GetParam());
    auto db = fx.open();
    EXPECT_EQ(db->fields("PEOPLE").size(), 2u);
    EXPECT_EQ(errorOf([&] { db->createTable("people", {extra}); }), ErrorCode::TableExists);
    EXPECT_EQ(errorOf([&] { db->deleteIndex("people", "NoSuchIndex"); }), ErrorCode::NoSuchIndex);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DatabaseContract, ::testing::Values(Kind::Native, Kind::Xbase),
                         [](const auto& info) { return kindName(info.param); });

// Names by each driver's rules, checked before anything is written.
TEST(DatabaseNames, EachDriverChecksItsOwnRulesForEveryKindOfName)
{
    struct Case {
        Kind kind;
        const char* what;  // "table", "field" (createTable and addField), "index"
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {Kind::Native, "table", "sqlite_stat9", false},   {Kind::Native, "table", "Order Lines", true},
        {Kind::Native, "field", "A long field name", true}, {Kind::Native, "field", "Dot.ted", false},
        {Kind::Native, "index", "Bad!Index", false},
        {Kind::Xbase, "table", "sqlite_ok", true},        {Kind::Xbase, "table", "a/b", false},
        {Kind::Xbase, "field", "ELEVENCHARS", false},     {Kind::Xbase, "field", "TENCHARS_1", true},
        {Kind::Xbase, "field", "1ST", false},             {Kind::Xbase, "field", "HAS SPACE", false},
        {Kind::Xbase, "index", "Bad!Index", false},
    };
    Fixture native(Kind::Native), xbase(Kind::Xbase);
    for (const auto& c : cases) {
        SCOPED_TRACE(kindName(c.kind) + " " + c.what + " '" + c.name + "'");
        auto db = (c.kind == Kind::Native ? native : xbase).open();
        std::vector<std::function<void()>> tries;
        if (std::string(c.what) == "table") tries.push_back([&] { db->createTable(c.name, {extra}); });
        if (std::string(c.what) == "field") {
            tries.push_back([&] { db->createTable("Fresh", {FieldDef{c.name, type::Long, 4, 0}}); });
            tries.push_back([&] { db->addField("People", FieldDef{c.name, type::Long, 4, 0}); });
        }
        if (std::string(c.what) == "index")
            tries.push_back([&] { db->addIndex("People", IndexDef{c.name, {IndexField{"Name", false}}, false, false}); });
        for (auto& t : tries) {
            ErrorCode got = errorOf(t);
            if (c.valid)
                EXPECT_NE(got, ErrorCode::InvalidName);
            else
                EXPECT_EQ(got, ErrorCode::InvalidName);
        }
        if (!c.valid) EXPECT_EQ(userTables(*db), 1u);  // nothing was made
        if (c.valid && std::string(c.what) == "field") db->deleteTable("Fresh");
        if (c.valid && std::string(c.what) == "table") db->deleteTable(c.name);
    }
}
