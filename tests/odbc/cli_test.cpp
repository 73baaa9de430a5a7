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
