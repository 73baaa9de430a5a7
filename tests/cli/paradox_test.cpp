// orvane-cli on a directory of Paradox tables: -f "Paradox 3.X" DIR/.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_runner.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// Runs the program on a private copy of the sample tables, because the import appends to AREACODE
// and would otherwise alter the shared test data. The directory itself acts as the database. All
// steps share one copy, so the find reads what the import before it has stored.
std::string paradoxSamples(const TempDir& dir)
{
    for (const auto& e : fs::directory_iterator(fs::path(ORVANE_TEST_DATA) / "paradox" / "areas"))
        fs::copy_file(e.path(), dir.path() / e.path().filename());
    return dir.path().string() + "/";
}

TEST(CliParadox, ListsDescribesExportsAndAppends)
{
    TempDir dir;
    const std::string d = paradoxSamples(dir);
    EXPECT_EQ(cli({"tables", "-f", "Paradox 3.X", d}).out, "AREACODE\nSTATES\nZIPCODES\n");
    RunResult schema = cli({"schema", "-f", "Paradox 3.X", d, "STATES"});
    EXPECT_EQ(schema.exitCode, 0) << schema.err;
    EXPECT_NE(schema.out.find("field\tAbv\tText\t2\t0\n"), std::string::npos) << schema.out;
    EXPECT_NE(schema.out.find("index\tPrimaryKey\t+Abv\tUnique\tPrimary\n"), std::string::npos) << schema.out;
    RunResult out = cli({"export", "-f", "Paradox 3.X", d, "STATES"});
    EXPECT_TRUE(out.out.starts_with("Abv,State,Zip From,Zip To\r\nAK,Alaska,995,999\r\n")) << out.out.substr(0, 80);

    RunResult in = cli({"import", "-f", "Paradox 3.X", d, "AREACODE", dir.write("in.csv", "AC,Country\n999,Zürich\n")});
    ASSERT_EQ(in.exitCode, 0) << in.err;
    // Looking the new record up also shows that the non-ASCII letter survives the way in and out.
    RunResult found = cli({"find", "-f", "Paradox 3.X", d, "AREACODE", "AC = '999'"});
    EXPECT_NE(found.out.find("Zürich"), std::string::npos) << found.out;

    // STATES has a primary key, as its schema shows, and an import into it must end in the error
    // that says so.
    RunResult keyed = cli({"import", "-f", "Paradox 3.X", d, "STATES", dir.write("s.csv", "Abv\nZZ\n")});
    EXPECT_EQ(keyed.exitCode, 2);
    EXPECT_NE(keyed.err.find("error 3019"), std::string::npos) << keyed.err;
    EXPECT_NE(keyed.err.find("keyed"), std::string::npos) << keyed.err;
}

} // namespace
} // namespace cli_test
