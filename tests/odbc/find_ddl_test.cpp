// Find on server tables (the SQL prefilter gives the evaluator's answers,
// case-insensitive whatever the collation) and structure changes through
// the server's DDL.
#include "engine/expr/condition.h"
#include "odbc_test_support.h"

namespace odbctest {
namespace {

TEST(OdbcFind, GivesTheSameAnswersAsTheEvaluator)
{
    ServerDatabase sdb;
    // A case-sensitive C collation and an ICU one: neither is the engine's rule.
    sdb.psql("CREATE TABLE f (id int PRIMARY KEY, name varchar(20) COLLATE \"C\", city text COLLATE \"en-x-icu\","
             " qty int, price numeric(10,2), w real, day date);"
             "INSERT INTO f VALUES (1, 'apple', 'Zürich', 5, 1.50, 0.1, '2024-01-01'), (2, 'Apple', 'berlin', 10, 2.00, 1.5, NULL),"
             " (3, 'APPLET', 'Berlin', NULL, 0.10, NULL, '2024-03-05'), (4, 'banana', NULL, 3, NULL, 2.25, '2023-12-31'),"
             " (5, 'b_n%a', 'bern', 7, 9.99, 0.1, '2024-01-01'), (6, 'Ä-umlaut', 'Ärhus', 1, 1.00, 3, NULL)");
    Engine e;
    auto rs = sdb.open(e)->openRows("f");
    std::vector<std::vector<Value>> records;
    std::vector<std::string> keys;
    rs->forEachRecord([&](const Record& r) {
        records.push_back(r.values);
        return true;
    });
    ASSERT_EQ(records.size(), 6u);
    const char* conditions[] = {
        "name = 'APPLE'", "name <> 'apple'", "name > 'B'", "name >= 'apple' And name < 'b'", "name Like 'app*'",
        "name Like 'b_n%*'", "name Like '*an*'", "name Like '?pple'", "city = 'BERLIN'", "city Like 'ber*'",
        "city Is Null", "Not city Is Null", "qty Between 3 And 7", "qty In (1, 10, 99)", "qty > 4 Or price < 1",
        "Not (qty > 4)", "price = 1.5", "w = 0.1", "w > 1", "day = #2024-01-01#", "day > #2024-01-01#",
        "name = 'ä-umlaut'", "UCase(name) = 'BANANA'", "qty * 2 = 10", "qty Is Null And price < 1",
    };
    for (const char* text : conditions) {
        SCOPED_TRACE(text);
        auto cond = expr::parseCondition(text, rs->fields());
        std::vector<int> expected, found;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (expr::matches(*cond, records[i])) expected.push_back(static_cast<int>(i) + 1);
        rs->moveFirst();
        rs->findFirst(text);
        while (!rs->noMatch()) {
            found.push_back(static_cast<int>(rs->value(0).asInteger()));
            int next = found.back();
            // The next match after this one: the condition and the key beyond it.
            rs->findFirst(std::string("(") + text + ") And id > " + std::to_string(next));
        }
        EXPECT_EQ(found, expected);
    }
}

TEST(OdbcStructure, CreatesChangesAndDeletesTablesThroughTheServersDdl)
{
    ServerDatabase sdb;
    Engine e;
    auto db = sdb.open(e);
    std::vector<FieldDef> fields = {
        {"ID", type::Long, 4, attr::Counter}, {"Flag", type::Boolean, 1, 0}, {"Small", type::Integer, 2, 0},
        {"Money", type::Currency, 8, 0},      {"Single", type::Single, 4, 0}, {"Double", type::Double, 8, 0},
        {"When", type::DateTime, 8, 0},       {"Name", type::Text, 30, 0},  {"Notes", type::Memo, 0, 0},
        {"Blob", type::Binary, 0, 0},         {"Large", type::BigInt, 8, 0},
    };
    db->createTable("New Table", fields);
    EXPECT_EQ(sdb.psql("SELECT column_name || ':' || data_type FROM information_schema.columns"
                       " WHERE table_name = 'New Table' ORDER BY ordinal_position"),
              "ID:integer\nFlag:boolean\nSmall:smallint\nMoney:numeric\nSingle:real\nDouble:double precision\n"
              "When:timestamp without time zone\nName:character varying\nNotes:text\nBlob:bytea\nLarge:bigint\n"
              "orvane_row:bigint");
    auto read = db->fields("New Table");
    ASSERT_EQ(read.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(read[i].type, fields[i].type) << fields[i].name;
        EXPECT_EQ(read[i].isCounter(), fields[i].isCounter()) << fields[i].name;
    }
    EXPECT_EQ(read[7].size, 30);

    db->addField("New Table", {"Extra", type::Text, 10, 0});
    db->addIndex("New Table", {"Key", {{"ID", false}}, true, true});
    db->addIndex("New Table", {"By Name", {{"Name", false}, {"When", true}}, true, false});
    auto indexes = db->indexes("New Table");
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_TRUE(indexes[0].primary);
    EXPECT_EQ(indexes[1].fieldText(), "+Name;-When");
    EXPECT_TRUE(indexes[1].unique);

    auto rs = db->openRows("New Table");
    EXPECT_FALSE(rs->readOnly());
    rs->addNew();
    rs->setValue(7, Value::text("x"));
    rs->update();
    EXPECT_EQ(toText(rs->value(0)), "1");

    // What the server refuses comes back with its reason.
    sdb.psql("INSERT INTO \"New Table\" (\"Extra\") VALUES ('d'), ('d')");
    Error err = errorOf([&] { db->addIndex("New Table", {"Unique Extra", {{"Extra", false}}, true, false}); });
    EXPECT_EQ(err.code(), ErrorCode::DuplicateValue);
    EXPECT_NE(err.text().find("Unique Extra"), std::string::npos) << err.text();

    rs.reset();
    db->deleteIndex("New Table", "By Name");
    db->deleteIndex("New Table", "Key");
    EXPECT_TRUE(db->indexes("New Table").empty());
    db->deleteTable("New Table");
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM pg_tables WHERE tablename = 'New Table'"), "0");
    EXPECT_EQ(errorOf([&] { db->fields("New Table"); }).code(), ErrorCode::TableNotFound);
}

} // namespace
} // namespace odbctest
