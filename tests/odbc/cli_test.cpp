// orvane-cli on a data source: -f ODBC with the connect string, and a
// password that never appears in what it prints.
#include <cstdlib>
#include <fstream>

#include "odbc_test_support.h"

namespace odbctest {
namespace {

struct CliRun {
    int status;
    std::string out;
};

CliRun cli(const std::string& args)
{
    std::string file = (server().folder() / "cli.out").string();
    int status = std::system((std::string(ORVANE_CLI) + " " + args + " > " + file + " 2>&1").c_str());
    std::ifstream in(file);
    return {WEXITSTATUS(status), std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST(OdbcCli, ReadsServerTablesAndKeepsPasswordsOutOfItsOutput)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE \"Sales\" (id int PRIMARY KEY, who text); INSERT INTO \"Sales\" VALUES (1, 'Zoë'), (2, NULL)");
    const std::string cs = server().connectString(sdb.name());
    CliRun tables = cli("tables -f ODBC '" + cs + "'");
    EXPECT_EQ(tables.status, 0) << tables.out;
    EXPECT_EQ(tables.out, "Sales\n");
    CliRun exported = cli("export -f ODBC 'ODBC;" + cs + "' Sales");
    EXPECT_EQ(exported.status, 0) << exported.out;
    EXPECT_NE(exported.out.find("1,Zoë"), std::string::npos) << exported.out;
    EXPECT_EQ(exported.out.find(server().password()), std::string::npos);

    const std::string wrong = "NotThePassword42";
    CliRun refused = cli("tables -f ODBC '" + server().connectString(sdb.name(), wrong) + "'");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("error 3060"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("password authentication failed"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find(wrong), std::string::npos) << refused.out;

    // Without a display, a connect string that names nothing is an error, never a prompt.
    CliRun empty = cli("tables -f ODBC ''");
    EXPECT_NE(empty.status, 0);
    EXPECT_NE(empty.out.find("No ODBC data source was named"), std::string::npos) << empty.out;
}

} // namespace
} // namespace odbctest

namespace odbctest {
namespace {

TEST(OdbcCli, CopiesADatabaseIntoADataSourceAndRefusesTablesThatExist)
{
    ServerDatabase sdb;
    const std::string file = (server().folder() / ("copy" + sdb.name() + ".mdb")).string();
    {
        Engine e;
        auto db = e.create(file, ";LANGID=0x0809;CP=1252;COUNTRY=0", 0);
        db->createTable("People", {{"Id", type::Long, 4, attr::Counter}, {"Name", type::Text, 20, 0},
                                   {"Paid", type::Currency, 8, 0}, {"Born", type::DateTime, 8, 0}, {"Photo", type::Binary, 0, 0}});
        db->addIndex("People", {"PrimaryKey", {{"Id", false}}, true, true});
        db->addIndex("People", {"ByName", {{"Name", false}}, true, false});
        auto rs = db->openRows("People");
        const char* names[] = {"Zoë", "O'Brien", ""};
        for (const char* n : names) {
            rs->addNew();
            if (*n) rs->setValue(1, Value::text(n));
            rs->setValue(2, Value::text("12.5"));
            rs->setValue(3, Value::text("2000-01-31 08:00:00"));
            rs->update();
        }
        db->createTable("Empty", {{"N", type::Long, 4, 0}});
    }
    const std::string dest = "'" + server().connectString(sdb.name()) + "'";
    CliRun copied = cli("copy -f Access --to-format ODBC " + file + " " + dest);
    ASSERT_EQ(copied.status, 0) << copied.out;
    EXPECT_NE(copied.out.find("Copying 'People'"), std::string::npos) << copied.out;
    EXPECT_EQ(copied.out.find(server().password()), std::string::npos);
    EXPECT_EQ(sdb.psql("SELECT \"Id\", \"Name\", \"Paid\", \"Born\" FROM \"People\" ORDER BY \"Id\""),
              "1|Zoë|12.5000|2000-01-31 08:00:00\n2|O'Brien|12.5000|2000-01-31 08:00:00\n3||12.5000|2000-01-31 08:00:00");
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM \"Empty\""), "0");
    // Keys and indexes came along, and the counter goes on after the copied numbers.
    EXPECT_EQ(sdb.psql("SELECT indexname FROM pg_indexes WHERE tablename = 'People' AND indexname <> 'People_orvane_row_key'"
                       " ORDER BY indexname"),
              "ByName\nPrimaryKey");
    sdb.psql("INSERT INTO \"People\" (\"Name\") VALUES ('next')");
    EXPECT_EQ(sdb.psql("SELECT \"Id\" FROM \"People\" WHERE \"Name\" = 'next'"), "4");

    CliRun refused = cli("copy --to-format ODBC " + file + " " + dest);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("already exists"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("--replace"), std::string::npos) << refused.out;
    CliRun replaced = cli("copy --replace --to-format ODBC " + file + " " + dest);
    EXPECT_EQ(replaced.status, 0) << replaced.out;
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM \"People\""), "3");
}

} // namespace
} // namespace odbctest
