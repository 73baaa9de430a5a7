// The catalogue of a PostgreSQL database through psqlODBC: tables and views,
// the type mapping of docs/odbc.md, indexes, and names that need quoting.
#include "odbc_test_support.h"

namespace odbctest {
namespace {

TEST(OdbcCatalogue, MapsServerTypesToTheNearestEngineType)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE types (i integer, s smallint, b bigint, n numeric(12,2), wide numeric(30,10), r real,"
             " d double precision, c char(3), v varchar(40), v255 varchar(255), v256 varchar(256), t text,"
             " dt date, tm time, ts timestamp, bo boolean, by bytea, u uuid, id serial, big bigserial)");
    Engine e;
    auto db = sdb.open(e);
    struct Expect {
        const char* name;
        int type;
        int size;
        bool counter;
    };
    const Expect expected[] = {
        {"i", type::Long, 4, false},       {"s", type::Integer, 2, false},    {"b", type::BigInt, 8, false},
        {"n", type::Currency, 8, false},   {"wide", type::Double, 8, false},  {"r", type::Single, 4, false},
        {"d", type::Double, 8, false},     {"c", type::Text, 3, false},       {"v", type::Text, 40, false},
        {"v255", type::Text, 255, false},  {"v256", type::Memo, 0, false},    {"t", type::Memo, 0, false},
        {"dt", type::DateTime, 8, false},  {"tm", type::DateTime, 8, false},  {"ts", type::DateTime, 8, false},
        {"bo", type::Boolean, 1, false},   {"by", type::Binary, 0, false},    {"u", type::Text, 38, false},
        {"id", type::Long, 4, true},       {"big", type::BigInt, 8, true},
    };
    auto fields = db->fields("types");
    ASSERT_EQ(fields.size(), std::size(expected));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(fields[i].name, expected[i].name);
        EXPECT_EQ(fields[i].type, expected[i].type);
        EXPECT_EQ(fields[i].size, expected[i].size);
        EXPECT_EQ(fields[i].isCounter(), expected[i].counter);
    }
}

TEST(OdbcCatalogue, ListsTablesAndViewsAndTheirIndexesWithAwkwardNames)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE \"Order Lines\" (\"Qty \"\"x\"\"\" int, \"Größe\" varchar(10), code text NOT NULL,"
             " CONSTRAINT \"PK Lines\" PRIMARY KEY (\"Größe\", code));"
             "CREATE UNIQUE INDEX \"By Code\" ON \"Order Lines\" (code DESC);"
             "CREATE INDEX plain_qty ON \"Order Lines\" (\"Qty \"\"x\"\"\");"
             "CREATE TABLE under_score (a int); CREATE TABLE \"underXscore\" (a int, b int);"
             "CREATE VIEW \"Big Lines\" AS SELECT * FROM \"Order Lines\" WHERE \"Qty \"\"x\"\"\" > 10");
    Engine e;
    auto db = sdb.open(e);
    std::vector<std::string> user;
    bool anySystem = false;
    for (const auto& t : db->tables()) {
        if (t.system) anySystem = true;
        else user.push_back(t.name);
    }
    EXPECT_EQ(user, (std::vector<std::string>{"Big Lines", "Order Lines", "underXscore", "under_score"}));
    (void)anySystem;
    // '_' is a wildcard of the catalogue functions: each table has only its own fields.
    EXPECT_EQ(db->fields("under_score").size(), 1u);
    EXPECT_EQ(db->fields("UNDER_SCORE").size(), 1u);  // names are found without regard to case

    auto fields = db->fields("Order Lines");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].name, "Qty \"x\"");
    EXPECT_EQ(fields[1].name, "Größe");
    auto indexes = db->indexes("Order Lines");
    ASSERT_EQ(indexes.size(), 3u);
    EXPECT_EQ(indexes[0].name, "PK Lines");
    EXPECT_TRUE(indexes[0].primary);
    EXPECT_EQ(indexes[0].fieldText(), "+Größe;+code");
    EXPECT_EQ(indexes[1].name, "By Code");
    EXPECT_TRUE(indexes[1].unique);
    EXPECT_FALSE(indexes[1].primary);
    EXPECT_EQ(indexes[1].fieldText(), "-code");
    EXPECT_EQ(indexes[2].name, "plain_qty");
    EXPECT_FALSE(indexes[2].unique);
    EXPECT_EQ(db->fields("Big Lines").size(), 3u);
}

} // namespace
} // namespace odbctest
