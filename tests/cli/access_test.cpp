// orvane-cli on Access files, whose reader it starts as a fork of itself:
// the export holds every record whatever standard streams it was given, and
// a damaged file ends in a clear error; a complex field shows its kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_runner.h"

using namespace cli_test;

namespace {

const std::string bigFile = std::string(ORVANE_TEST_DATA) + "/access/compIndexTestV1997.mdb";

TEST(CliAccess, ExportIsWholeWithAnyStandardStreams)
{
    if (!std::filesystem::exists(bigFile)) FAIL() << "a sample file is missing from tests/data/access";
    RunResult plain = cli({"export", bigFile, "Table1"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 513);

    // With standard input closed the reader's socket can land on fd 0.
    for (const char* script : {"exec 0<&-; exec \"$0\" export \"$1\" Table1",
                               "exec 0<&- 2>&-; exec \"$0\" export \"$1\" Table1"}) {
        RunResult r = runProgram("/bin/sh", {"-c", script, ORVANE_CLI, bigFile});
        EXPECT_EQ(r.exitCode, 0) << script << "\n" << r.err;
        EXPECT_EQ(r.out, plain.out) << script;
    }
}

TEST(CliAccess, DamagedFileEndsInAClearError)
{
    if (!std::filesystem::exists(bigFile)) FAIL() << "a sample file is missing from tests/data/access";
    TempDir dir;
    std::string cut = dir.file("cut.mdb");
    {
        std::ifstream in(bigFile, std::ios::binary);
        std::string head(2048 * 3, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(cut, std::ios::binary) << head;
    }
    RunResult r = cli({"export", cut, "Table1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.starts_with("orvane-cli: error 3")) << r.err;
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// MSysResources of longtext.accdb: one row with one attachment (as
// mdb-export prints it and its hidden table).
TEST(CliAccess, AttachmentFieldsShowTheirKindAndFileNames)
{
    const std::string file = std::string(ORVANE_TEST_DATA) + "/access/longtext.accdb";
    if (!std::filesystem::exists(file)) FAIL() << "a sample file is missing from tests/data/access";
    RunResult schema = cli({"schema", file, "MSysResources"});
    ASSERT_EQ(schema.exitCode, 0) << schema.err;
    EXPECT_NE(schema.out.find("field\tData\tAttachment\t0\t64\n"), std::string::npos) << schema.out;
    RunResult rows = cli({"export", file, "MSysResources"});
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    EXPECT_EQ(rows.out, "Id,Name,Type,Extension,Data\r\n1,Office Theme,thmx,thmx,Office Theme.thmx\r\n");
}

} // namespace
