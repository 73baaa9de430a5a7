// The same driver over SQLite through sqliteodbc: another dialect, keys the
// file makes, and names that need quoting. sqliteodbc has no wide calls, so
// the driver manager narrows names to ASCII: names here are ASCII (values
// are not).
#include <filesystem>

#include "engine/expr/condition.h"
#include "odbc_test_support.h"

namespace odbctest {
namespace {

namespace fs = std::filesystem;

class SqliteSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        useTestOdbcConfig(nullptr);
        char tmpl[] = "/tmp/orvane-sqliteodbc-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        connect_ = "ODBC;DRIVER={SQLite3};DATABASE=" + (dir_ / "data.db").string();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::string connect_;
};

TEST_F(SqliteSource, CreatesFillsAndFindsThroughTheDriver)
{
    Engine e;
    auto db = e.open("", false, false, connect_);
    db->createTable("Odd \"Name\"", {{"Id", type::Long, 4, 0}, {"Word", type::Text, 20, 0}, {"Qty", type::Double, 8, 0},
                                     {"Blob", type::Binary, 0, 0}, {"Big", type::BigInt, 8, 0}});
    db->addIndex("Odd \"Name\"", {"ByWord", {{"Word", false}}, true, false});
    auto fields = db->fields("Odd \"Name\"");
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[1].name, "Word");
    EXPECT_EQ(fields[4].type, type::BigInt);
    // Without a primary key the unique index is nullable: read-only, with the reason.
    auto rs = db->openRows("Odd \"Name\"");
    EXPECT_TRUE(rs->readOnly());
    db->createTable("Keyed", {{"Id", type::Long, 4, 0}, {"Name", type::Text, 20, 0}, {"Qty", type::Double, 8, 0}});
    // SQLite adds no primary key to a table that exists: its refusal comes back.
    Error err = errorOf([&] { db->addIndex("Keyed", {"PK", {{"Id", false}}, true, true}); });
    EXPECT_EQ(err.code(), ErrorCode::ServerError);
    EXPECT_NE(err.text().find("[SQLite]"), std::string::npos) << err.text();
    db->deleteTable("Keyed");
    EXPECT_EQ(errorOf([&] { db->fields("Keyed"); }).code(), ErrorCode::TableNotFound);
}

TEST_F(SqliteSource, ReadsWritesAndFindsRowsOfAKeyedTable)
{
    {
        // The table as another program made it: an integer key the file numbers.
        Engine e;
        auto db = e.open("", false, false, connect_);
        (void)db;
    }
    std::string path = (dir_ / "data.db").string();
    odbctest::run("sqlite3 " + path + " \"CREATE TABLE p (id INTEGER PRIMARY KEY, name VARCHAR(20), qty REAL);"
                  " INSERT INTO p (name, qty) VALUES ('apple', 1), ('Apple', 2), ('banana', 3), ('Zoë', NULL)\"");
    Engine e;
    auto db = e.open("", false, false, connect_);
    auto rs = db->openRows("p");
    ASSERT_FALSE(rs->readOnly()) << rs->readOnlyReason();
    EXPECT_EQ(rowsOf(*rs), (std::vector<std::string>{"1|apple|1", "2|Apple|2", "3|banana|3", "4|Zoë|<null>"}));
    rs->addNew();
    rs->setValue(1, Value::text("cherry"));
    rs->update();
    EXPECT_EQ(toText(rs->value(0)), "5");
    rs->moveFirst();
    rs->edit();
    rs->setValue(2, Value::real(9));
    rs->update();
    EXPECT_EQ(odbctest::run("sqlite3 " + path + " 'SELECT qty FROM p WHERE id = 1'"), "9.0\n");
    for (const char* text : {"name = 'APPLE'", "name Like 'b*'", "qty > 2", "qty Is Null", "name = 'zoë'"}) {
        SCOPED_TRACE(text);
        auto cond = expr::parseCondition(text, rs->fields());
        std::vector<std::string> expected, found;
        rs->forEachRecord([&](const Record& r) {
            if (expr::matches(*cond, r.values)) expected.push_back(toText(r.values[0]));
            return true;
        });
        rs->moveFirst();
        rs->findFirst(text);
        while (!rs->noMatch()) {
            found.push_back(toText(rs->value(0)));
            rs->findFirst(std::string("(") + text + ") And id > " + found.back());
        }
        EXPECT_EQ(found, expected);
    }
}

// Other servers load through arrays of parameter sets of a multi-row
// INSERT: whole groups in one call, the rest as an array of single records.
TEST_F(SqliteSource, ALoaderSendsRecordsAsArraysOfParameterSets)
{
    Engine e;
    auto db = e.open("", false, false, connect_);
    const int records = 64 * 2 + 22;
    auto name = [](int i) { return i % 3 ? Value::text("Zoë " + std::string(static_cast<std::size_t>(i % 7), 'x')) : Value(); };
    auto blob = [](int i) { return i % 5 ? Value::bytes(Bytes(static_cast<std::size_t>(i % 9), 7)) : Value(); };
    // Without a Binary field the records go as arrays; with one, group by group.
    for (bool withBlob : {false, true}) {
        SCOPED_TRACE(withBlob);
        const std::string table = withBlob ? "B" : "L";
        std::vector<FieldDef> fields = {{"Id", type::Long, 4, 0}, {"Name", type::Text, 20, 0}, {"Qty", type::Double, 8, 0}};
        if (withBlob) fields.push_back({"Blob", type::Binary, 0, 0});
        db->createTable(table, fields);
        {
            auto load = db->openLoader(table);
            for (int i = 0; i < records; ++i) {
                std::vector<Value> r = {Value::integer(i), name(i), Value::real(i / 4.0)};
                if (withBlob) r.push_back(blob(i));
                load->add(r);
            }
            load->commit();
        }
        int n = 0;
        bool same = true;
        e.openRows("", connect_, table)->forEachRecord([&](const Record& r) {
            const int i = static_cast<int>(r.values[0].asInteger());
            same = same && i == n && r.values[1] == name(i) && r.values[2] == Value::real(i / 4.0) &&
                   (!withBlob || r.values[3] == blob(i));
            ++n;
            return true;
        });
        EXPECT_EQ(n, records);
        EXPECT_TRUE(same);
    }
}

// SQLite keeps text longer than a column's declared size: a scan, which
// reads in blocks sized by the declaration, still reads every value whole.
TEST_F(SqliteSource, AScanReadsTextLongerThanItsDeclaredSizeWhole)
{
    std::string path = (dir_ / "long.db").string();
    odbctest::run("sqlite3 " + path + " \"CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(4));"
                  " INSERT INTO t (name) VALUES ('abc'), ('longer than four'), ('xyz')\"");
    Engine e;
    auto rs = e.openRows("", "ODBC;DRIVER={SQLite3};DATABASE=" + path, "t");
    std::vector<std::string> names;
    rs->forEachRecord([&](const Record& r) {
        names.push_back(toText(r.values[1]));
        return true;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"abc", "longer than four", "xyz"}));
}

} // namespace
} // namespace odbctest
