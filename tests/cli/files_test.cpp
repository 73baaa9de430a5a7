// create, compact and repair on database files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sample_database.h"

using namespace cli_test;

// Drives the create, compact and repair commands on real files and checks the results from
// outside, through the sqlite3 shell, the program's own exports and the raw bytes on disk. Each
// test makes its files in its own TempDir, so none depends on another. Refusals are tested by exit
// code 2 and an error at the start of standard error, and where a source or an existing file must
// survive, it is looked at again afterwards.
TEST(CliFiles, CompactWritesAnEqualNewFileAndLeavesTheSource)
{
    TempDir dir;
    std::string db = makeFilledPeopleDatabase(dir);
    ASSERT_EQ(cli({"add-index", "--primary", db, "People", "PK", "ID"}).exitCode, 0);
    // Taken before compacting, so that it can show both that the copy is equal and that the source
    // has not changed.
    std::string before = cli({"export", db, "People"}).out;
    std::string target = dir.file("compacted.db");

    RunResult r = cli({"compact", db, target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(sqlite(target, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(cli({"export", target, "People"}).out, before);
    EXPECT_EQ(cli({"schema", target, "People"}).out, cli({"schema", db, "People"}).out);
    EXPECT_EQ(cli({"export", db, "People"}).out, before);

    struct Case {
        std::vector<std::string> args;
        // 0 stands for an error whose number is not checked; only the common prefix is then
        // compared.
        int number;
    };
    // The target exists by now, so compacting into it a second time is refused.
    for (const Case& c : {Case{{"compact", db, target}, 3048}, Case{{"compact", db, db}, 3036},
                          Case{{"compact", db, dir.file("no/such/dir/x.db")}, 0}}) {
        RunResult e = cli(c.args);
        EXPECT_EQ(e.exitCode, 2) << c.args[2];
        std::string prefix = c.number ? "orvane-cli: error " + std::to_string(c.number) + ": " : "orvane-cli: error ";
        EXPECT_TRUE(e.err.starts_with(prefix)) << e.err;
    }
}

TEST(CliFiles, RepairOfAHealthyFileKeepsEveryRecord)
{
    TempDir dir;
    std::string db = makeFilledPeopleDatabase(dir);
    RunResult r = cli({"repair", db});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cli({"export", db, "People"}).out, peopleExport);
    r = cli({"repair", dir.write("text.db", "not a database at all")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.starts_with("orvane-cli: error 3003: ")) << r.err;
}

TEST(CliFiles, RepairOfADamagedFileSaysWhatItSavedAndLost)
{
    TempDir dir;
    std::string db = dir.file("damaged.db");
    ASSERT_EQ(cli({"create", db}).exitCode, 0);
    ASSERT_EQ(cli({"create-table", db, "T", "N:Long", "NAME:Text:60"}).exitCode, 0);
    std::string csv = "N,NAME\n";
    // Records of about 50 bytes make some 150,000 bytes of data, well over the 20 pages needed
    // below at 4096 bytes a page.
    for (int i = 1; i <= 3000; ++i) csv += std::to_string(i) + ",name " + std::to_string(i) + std::string(40, 'x') + "\n";
    ASSERT_EQ(cli({"import", db, "T", dir.write("t.csv", csv)}).exitCode, 0);

    // Garbage over one page in the middle of the table's pages.
    std::string bytes;
    {
        std::ifstream in(db, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The SQLite header holds the page size big-endian at offset 16: bytes 0x10 and 0x00 give
    // 4096. The casts keep a byte above 127 from turning negative.
    const std::size_t pageSize = static_cast<unsigned char>(bytes[16]) << 8 | static_cast<unsigned char>(bytes[17]);
    const std::size_t pages = bytes.size() / pageSize;
    ASSERT_GT(pages, 20u);
    // Page pages / 2, counted from 0, is overwritten whole; with 40 pages that is the one starting
    // at 20 * pageSize.
    std::fill_n(bytes.begin() + static_cast<long>(pageSize * (pages / 2)), pageSize, '\xff');
    std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;

    RunResult r = cli({"repair", db});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("The database was damaged and has been rebuilt: ")) << r.out;
    EXPECT_NE(r.out.find(" saved"), std::string::npos) << r.out;
    // The damaged file is kept beside it; no progress on an error stream that is not a terminal.
    const std::string original = dir.file("damaged.before-repair.db");
    EXPECT_NE(r.out.find("kept as '" + original + "'"), std::string::npos) << r.out;
    std::ifstream keptIn(original, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keptIn), {}), bytes) << "the kept file is not the damaged one";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sqlite(db, "PRAGMA integrity_check"), "ok\n");
    // Counted now, because the file is overwritten with the damaged bytes before the number is
    // checked.
    long kept = std::stol(sqlite(db, "SELECT count(*) FROM T"));

    // On a terminal's standard error the repair shows its progress, as one
    // line rewritten and ended; standard output keeps only the report.
    std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;
    // script gives the command a terminal. The order of the redirections matters: standard error
    // goes to the terminal first, then standard output alone is dropped, so the report must not
    // appear in tty.out.
    RunResult tty = runProgram("/usr/bin/script",
                               {"-qec", "'" ORVANE_CLI "' repair '" + db + "' 2>&1 >/dev/null", "/dev/null"});
    EXPECT_EQ(tty.exitCode, 0) << tty.out;
    EXPECT_NE(tty.out.find("\rRepairing: "), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("Repairing: 100%"), std::string::npos) << tty.out;
    EXPECT_EQ(tty.out.find("rebuilt"), std::string::npos) << tty.out;
    // One lost page costs some records, but far fewer than a third of them.
    EXPECT_GT(kept, 2000);
    EXPECT_LT(kept, 3000);
    // Repairing the rebuilt file again finds nothing to do and says nothing.
    r = cli({"repair", db});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(CliFiles, CreateMakesBothVersionsAndRefusesAnExistingFile)
{
    TempDir dir;
    // The path comes last in each argument list, since the loop takes it from args.back().
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"create", dir.file("default.db")}, "1.1"},
        {{"create", "--version", "1.1", dir.file("v11.db")}, "1.1"},
        {{"create", "--version=1.0", dir.file("v10.db")}, "1.0"},
    };
    for (const auto& [args, version] : cases) {
        RunResult r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(sqlite(args.back(), "PRAGMA integrity_check"), "ok\n");
        EXPECT_EQ(sqlite(args.back(), "SELECT Value FROM MSysInfo WHERE Property = 'FormatVersion'"), version + "\n");
        EXPECT_EQ(sqlite(args.back(), "SELECT Value FROM MSysInfo WHERE Property = 'Locale'"),
                  ";LANGID=0x0809;CP=1252;COUNTRY=0\n");
        EXPECT_EQ(cli({"tables", args.back()}).out, "");
    }
    std::string existing = dir.write("taken.db", "x");
    RunResult r = cli({"create", existing});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.starts_with("orvane-cli: error 3004: ")) << r.err;
    // Still the one byte written above: the refused create has not truncated the file.
    EXPECT_EQ(std::filesystem::file_size(existing), 1u);
}
