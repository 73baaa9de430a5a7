// orvane-cli with -f Btrieve: a data file without a dictionary lists its
// table, shows its keys as fields and exports its records; changes end in
// the read-only error that names Compact.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_runner.h"

using namespace cli_test;

namespace {

// Runs the command-line program on one sample data file and compares its text output, its exit
// codes and the start of its error. The steps go from listing the table to its schema, a filtered
// export and a refused change. The table name expected from the first step is the one the later
// commands pass.
std::string sampleFile(const std::string& name)
{
    const auto p = std::filesystem::path(ORVANE_TEST_DATA) / "btrieve" / name;
    // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot stand
    // in a function that returns a string.
    EXPECT_TRUE(std::filesystem::exists(p)) << p;
    return p.string();
}

TEST(CliBtrieve, DataFileWithoutDictionary)
{
    const std::string dat = sampleFile("MBBSEMU.DAT");
    RunResult t = cli({"tables", "-f", "Btrieve", dat});
    ASSERT_EQ(t.exitCode, 0) << t.err;
    EXPECT_EQ(t.out, "MBBSEMU\n");

    // The format name is in lower case here, so its case must not matter.
    RunResult s = cli({"schema", "-f", "btrieve", dat, "MBBSEMU"});
    ASSERT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(s.out,
              "field\tKey1\tText\t32\t0\n"
              "field\tKey2\tLong Integer\t4\t0\n"
              "field\tKey3\tText\t32\t0\n"
              "field\tKey4\tLong Integer\t4\t16\n"
              "field\tRecord\tBinary\t0\t0\n"
              "index\tKey1\t+Key1\tDuplicates OK\tNot Primary\n"
              "index\tKey2\t+Key2\tUnique\tNot Primary\n"
              "index\tKey3\t+Key3\tDuplicates OK\tNot Primary\n"
              "index\tKey4\t+Key4\tUnique\tNot Primary\n");

    RunResult e = cli({"export", "-f", "Btrieve", "--where", "Key4 >= 3", dat, "MBBSEMU"});
    ASSERT_EQ(e.exitCode, 0) << e.err;
    EXPECT_TRUE(e.out.starts_with("Key1,Key2,Key3,Key4,Record\r\nSysop,1052234073,StringValue,3,0x0000")) << e.out;
    // Three line ends are the header and two records.
    EXPECT_EQ(std::count(e.out.begin(), e.out.end(), '\n'), 3);

    RunResult change = cli({"add-field", "-f", "Btrieve", dat, "MBBSEMU", "X:Long"});
    EXPECT_EQ(change.exitCode, 2);
    EXPECT_TRUE(change.err.starts_with("orvane-cli: error 3019: ")) << change.err;
    EXPECT_NE(change.err.find("Compact"), std::string::npos) << change.err;
}

} // namespace
