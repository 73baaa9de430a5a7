// import, export and find: the exact CSV text, nulls against empty texts,
// each type's text form, and what the sqlite3 shell finds stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "sample_database.h"

using namespace cli_test;

// Sends CSV text through import, export and find and compares what comes back, with the sqlite3
// shell as a second witness of what is stored. Each test works on tables in a temporary directory
// of its own, filled either with the shared People records or with a few lines made for the case.
// Exit code 0 means success, 1 a find without a match and 2 an error. Records go to standard
// output, while errors and warnings go to standard error, so the two are checked apart.
TEST(CliRecords, ImportThenExportGivesTheExactCsv)
{
    TempDir dir;
    std::string db = makeFilledPeopleDatabase(dir);
    RunResult r = cli({"export", db, "People"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, peopleExport);
    EXPECT_EQ(r.err, "");

    // The export reads back: into a table whose ID is a plain number, it
    // gives the same text again.
    ASSERT_EQ(cli({"create-table", db, "Copy", "ID:long", "Name:Text:40", "Active:bool", "Age:Byte", "Qty:int",
                   "Price:Currency", "Ratio:Single", "Score:Double", "Born:datetime", "Photo:Binary", "Notes:Memo"})
                  .exitCode,
              0);
    // A dash for the file name makes import read standard input, which here is the export just
    // made.
    RunResult back = cli({"import", db, "Copy", "-"}, r.out);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(cli({"export", db, "Copy"}).out, peopleExport);
}

TEST(CliRecords, ImportStoresNullsEmptyTextsAndValuesAsTheShellSeesThem)
{
    TempDir dir;
    std::string db = makeFilledPeopleDatabase(dir);
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM People"), "5\n");
    // Record 3 has no values but its name; record 4 has empty texts, not nulls.
    EXPECT_EQ(sqlite(db, "SELECT Name, Notes IS NULL, Qty IS NULL FROM People WHERE ID = 3"), " padded |1|1\n");
    // In SQL a comparison with null gives null, which the shell prints as nothing, so the 1 for
    // Name = '' already rules a null out.
    EXPECT_EQ(sqlite(db, "SELECT Name = '', Name IS NULL, Notes = '', Age IS NULL FROM People WHERE ID = 4"),
              "1|0|1|1\n");
    EXPECT_EQ(sqlite(db, "SELECT Notes FROM People WHERE ID = 1"), "line one\nline two\n");
    EXPECT_EQ(sqlite(db, "SELECT Notes FROM People WHERE ID = 2"), "say \"hi\"\n");
    // hex makes the line break visible: 0D0A in the middle is a CR LF pair kept as two bytes, not
    // reduced to a line feed.
    EXPECT_EQ(sqlite(db, "SELECT hex(Name) FROM People WHERE ID = 5"), "63726C660D0A696E73696465\n");
    EXPECT_EQ(sqlite(db, "SELECT Notes FROM People WHERE ID = 5"), "Ünïcödé ✓\n");
    EXPECT_EQ(sqlite(db, "SELECT Qty, Age FROM People ORDER BY ID LIMIT 2"), "-3|42\n32767|0\n");
    // Record 2 has a binary value of length 0; a null would show no length at all.
    EXPECT_EQ(sqlite(db, "SELECT hex(Photo), length(Photo) FROM People WHERE ID IN (1, 2) ORDER BY ID"),
              "00FF|2\n|0\n");
}

TEST(CliRecords, ExportOfAnEmptyTableIsItsHeader)
{
    TempDir dir;
    std::string db = dir.file("quoted.db");
    ASSERT_EQ(cli({"create", db}).exitCode, 0);
    ASSERT_EQ(cli({"create-table", db, "T", "Plain:Text", "With, comma:Text", "With \"quote\":Long"}).exitCode, 0);
    RunResult r = cli({"export", db, "T"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Plain,\"With, comma\",\"With \"\"quote\"\"\"\r\n");
}

TEST(CliRecords, OneColumnFileKeepsEmptyLinesAsNulls)
{
    TempDir dir;
    std::string db = dir.file("one.db");
    ASSERT_EQ(cli({"create", db}).exitCode, 0);
    ASSERT_EQ(cli({"create-table", db, "T", "N:Text"}).exitCode, 0);
    // The input starts with a UTF-8 byte order mark, which must not become part of the field name,
    // and its last line has no line end. Between a and b lie an empty line, read as null, and a
    // quoted empty text.
    RunResult r = cli({"import", db, "T", "-"}, "\xEF\xBB\xBFN\na\n\n\"\"\nb");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cli({"export", db, "T"}).out, "N\r\na\r\n\r\n\"\"\r\nb\r\n");
    // count(N) skips nulls, so 4 against 3 means exactly one null: the empty line.
    EXPECT_EQ(sqlite(db, "SELECT count(*), count(N) FROM T"), "4|3\n");
}

// The reader takes its input in blocks of 64 KiB: a record whose quoted
// line break, doubled quote or CRLF falls on a block's edge reads whole.
TEST(CliRecords, ImportReadsRecordsAcrossTheReadBlocks)
{
    TempDir dir;
    std::string db = dir.file("blocks.db");
    ASSERT_EQ(cli({"create", db}).exitCode, 0);
    ASSERT_EQ(cli({"create-table", db, "T", "N:Long", "S:Memo"}).exitCode, 0);
    const std::size_t block = 64 * 1024;
    std::string csv = "N,S\r\n";
    std::vector<std::string> tails;
    // Each record is padded to end just past a block edge by one more byte.
    for (int shift = 0; shift < 6; ++shift) {
        std::string record = std::to_string(shift) + ",\"";
        std::string tail = "a\r\nb\"\"c\"\r\n";
        // The first block edge beyond the text so far: 5 bytes give 65536, 65546 give 131072.
        std::size_t edge = (csv.size() / block + 1) * block;
        // For shift 0 that is 65536 - 5 - 3 - 0 = 65528 letters. The result stays positive because
        // a record passes its edge by 10 bytes at most, which leaves nearly a whole block to fill.
        std::string pad(edge - csv.size() - record.size() - static_cast<std::size_t>(shift), 'x');
        csv += record + pad + tail;
        // What must be stored: the doubled quote as one, without the enclosing quotes and the
        // closing CR LF.
        tails.push_back(pad + "a\r\nb\"c");
    }
    RunResult r = cli({"import", db, "T", dir.write("in.csv", csv)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM T"), "6\n");
    for (int shift = 0; shift < 6; ++shift)
        EXPECT_EQ(sqlite(db, "SELECT S FROM T WHERE N = " + std::to_string(shift)), tails[static_cast<std::size_t>(shift)] + "\n")
            << shift;
}

TEST(CliRecords, ExportWhereKeepsTheMatchingRecords)
{
    TempDir dir;
    std::string db = makeFilledPeopleDatabase(dir);
    // Record 1 has a negative Qty and matches only through Like, which must ignore case for sm* to
    // find Smith; record 2 matches by its Qty.
    RunResult r = cli({"export", "--where", "[Qty] > 0 Or [Name] Like 'sm*'", db, "People"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string header = "ID,Name,Active,Age,Qty,Price,Ratio,Score,Born,Photo,Notes\r\n";
    EXPECT_EQ(r.out, header +
                         "1,Smith,1,42,-3,12.5,0.25,3.141592653589793,1980-05-17,0x00ff,\"line one\nline two\"\r\n"
                         "2,\"Comma, Inc.\",0,0,32767,-0.0001,1.5,1e+100,1899-12-30 06:30:00,0x,\"say \"\"hi\"\"\"\r\n");
    // No match is no error for export: it prints the header and exits 0, where find prints nothing
    // and exits 1.
    r = cli({"export", "--where=[Age] > 1000", db, "People"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, header);
}

TEST(CliRecords, FindPrintsTheFirstMatchOrExitsOne)
{
    TempDir dir;
    std::string db = makeFilledPeopleDatabase(dir);
    std::string header = "ID,Name,Active,Age,Qty,Price,Ratio,Score,Born,Photo,Notes\r\n";

    RunResult r = cli({"find", db, "People", "[Born] >= #1980-01-01#"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, header + "1,Smith,1,42,-3,12.5,0.25,3.141592653589793,1980-05-17,0x00ff,\"line one\nline two\"\r\n");

    // Record 4 has an empty name and empty notes. The output keeps them apart from nulls: empty
    // texts appear as a pair of quotes, nulls as nothing between the delimiters.
    r = cli({"find", db, "People", "[Name] = '' And [Notes] Is Not Null"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, header + "4,\"\",,,,,,,,,\"\"\r\n");

    r = cli({"find", db, "People", "[Age] > 255"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(CliRecords, BadConditionsExitTwoWithTheLanguageNumbers)
{
    TempDir dir;
    std::string db = makeFilledPeopleDatabase(dir);
    for (const auto& [condition, number] : std::vector<std::pair<std::string, int>>{
             {"[Name] = ", 3300}, {"[Nobody] = 1", 3301}, {"Frob([Name])", 3302}}) {
        for (const std::string& command : {std::string("find"), std::string("export")}) {
            RunResult r = command == "find" ? cli({"find", db, "People", condition})
                                            : cli({"export", "--where", condition, db, "People"});
            EXPECT_EQ(r.exitCode, 2) << command << " " << condition;
            EXPECT_TRUE(r.err.starts_with("orvane-cli: error " + std::to_string(number) + ": ")) << r.err;
            // Not even the header may appear, so a bad condition has to be noticed before any
            // output is written.
            EXPECT_EQ(r.out, "") << command << " " << condition;
        }
    }
}

// One import that must fail, run against an empty People table. The message is compared as a
// prefix of standard error, mentions may stand anywhere in it, and storedAfter tells how many good
// records ahead of the bad one must remain.
struct BadImport {
    std::string csv;
    std::string message;  // the start of standard error
    std::string mentions;
    int storedAfter;      // records in the table afterwards
};

TEST(CliRecords, BadImportStopsAtItsLineAndKeepsTheRecordsBefore)
{
    const std::vector<BadImport> cases{
        {"Qty\n1\nabc\n3\n", "orvane-cli: error 3010: Line 3, field 'Qty': ", "The 1 record before it was imported.", 1},
        {"Name,Qty\n\"a\nb\",1\nc,2\nd,70000\n", "orvane-cli: error 3011: Line 5, field 'Qty': ",
         "The 2 records before it were imported.", 2},
        {"Age\n256\n", "orvane-cli: error 3011: Line 2, field 'Age': ", "No record was imported.", 0},
        {"Name\n" + std::string(41, 'x') + "\n", "orvane-cli: error 3009: Line 2, field 'Name': ", "40", 0},
        {"Born\n2024-02-30\n", "orvane-cli: error 3010: Line 2, field 'Born': ", "2024-02-30", 0},
        {"Photo\n0xabc\n", "orvane-cli: error 3010: Line 2, field 'Photo': ", "0xabc", 0},
        {"ID,Name\n7,x\n", "orvane-cli: error 3015: Line 2, field 'ID': ", "counter", 0},
        {"Qty,Age\n1,2\n3\n", "orvane-cli: error 3001: Line 3 has 1 field; the header has 2.", "imported", 1},
        {"Qty\n1\n\"2\n", "orvane-cli: error 3001: Line 3 of the CSV file has a quoted field that is never closed.",
         "The 1 record", 1},
        {"Name\nab\"c\n", "orvane-cli: error 3001: Line 2 of the CSV file has a quote inside", "", 0},
        {"Name\n\"ab\"c\n", "orvane-cli: error 3001: Line 2 of the CSV file has text after the closing quote", "", 0},
        {"Name\n\xff\xfe\n", "orvane-cli: error 3010: Line 2, field 'Name': the text is not valid UTF-8.", "", 0},
        {"Nobody\n1\n", "orvane-cli: error 3027: Column 1 of the CSV header names the field 'Nobody'", "", 0},
        {"Qty,qty\n1,2\n", "orvane-cli: error 3008: ", "more than once", 0},
        {"", "orvane-cli: error 3001: ", "no header row", 0},
    };
    // A new database for each case, as the count at the end would otherwise include records kept
    // by earlier ones.
    for (const auto& c : cases) {
        TempDir dir;
        std::string db = makePeopleDatabase(dir);
        RunResult r = cli({"import", db, "People", dir.write("in.csv", c.csv)});
        EXPECT_EQ(r.exitCode, 2) << c.csv;
        EXPECT_TRUE(r.err.starts_with(c.message)) << c.csv << "\n" << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(sqlite(db, "SELECT count(*) FROM People"), std::to_string(c.storedAfter) + "\n") << c.csv;
    }
}

// An xBase table takes an import's records in groups; a failure still keeps
// every record before it, counted in the file's header.
TEST(CliRecords, ImportIntoAnXbaseTableKeepsTheRecordsBeforeAFailure)
{
    TempDir dir;
    // For dBase the database is the directory itself, so create-table needs no create before it.
    std::string d = dir.path().string() + "/";
    ASSERT_EQ(cli({"create-table", "-f", "dBase III", d, "T", "N:Long", "NAME:Text:10"}).exitCode, 0);
    RunResult r = cli({"import", "-f", "dBase III", d, "T", dir.write("in.csv", "N,NAME\n1,a\n2,b\nx,c\n")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("The 2 records before it were imported."), std::string::npos) << r.err;
    EXPECT_EQ(cli({"export", "-f", "dBase III", d, "T"}).out, "N,NAME\r\n1,a\r\n2,b\r\n");
    // A second import must continue after record 2, so the failed one has to leave the table fit
    // for appending.
    ASSERT_EQ(cli({"import", "-f", "dBase III", d, "T", dir.write("more.csv", "N,NAME\n3,c\n")}).exitCode, 0);
    EXPECT_EQ(cli({"export", "-f", "dBase III", d, "T"}).out, "N,NAME\r\n1,a\r\n2,b\r\n3,c\r\n");
}

// A damaged table is exported and searched as far as it can be read, and
// a warning says so: an xBase file cut short inside its records, and a Paradox table
// whose header counts more records than its blocks hold.
TEST(CliRecords, ExportOfADamagedTableWarnsThatRecordsMayBeMissing)
{
    // damage alters a finished table file, and found is the reason the program must then give
    // between the parentheses of its warning.
    struct Case {
        const char* format;
        const char* file;
        std::function<void(const std::string&)> damage;
        const char* found;
    };
    const std::vector<Case> cases{
        {"dBase III", "T.dbf",
         [](const std::string& path) {
             // Half of the last record and the end mark are cut off.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) - 7);
         },
         "it holds fewer records than its header says"},
        {"Paradox 3.X", "T.DB",
         [](const std::string& path) {
             // Opening for both reading and writing keeps the content; opening for output alone
             // would truncate the file.
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             // Only the lowest byte changes, from 3 to 9, as the three records imported below
             // leave the higher bytes zero.
             f.seekp(6);
             f.put(9);  // the header's record count, little-endian
         },
         "the header counts 9 records, the blocks hold 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TempDir dir;
        const std::string d = dir.path().string() + "/";
        ASSERT_EQ(cli({"create-table", "-f", c.format, d, "T", "N:Integer", "NAME:Text:10"}).exitCode, 0);
        ASSERT_EQ(cli({"import", "-f", c.format, d, "T", dir.write("in.csv", "N,NAME\n1,a\n2,b\n3,c\n")}).exitCode, 0);
        RunResult sound = cli({"export", "-f", c.format, d, "T"});
        EXPECT_EQ(sound.err, "");
        c.damage(dir.file(c.file));
        RunResult r = cli({"export", "-f", c.format, d, "T"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Only two records are compared, since the dBase cut takes half of the third while the
        // Paradox blocks still hold it.
        EXPECT_TRUE(r.out.starts_with("N,NAME\r\n1,a\r\n2,b\r\n")) << r.out;
        EXPECT_EQ(r.err, std::string("orvane-cli: warning: the table 'T' is damaged (") + c.found +
                             "); the records that could be read were exported.\n");
        // Only the warning is compared: whether record 3 can still be found depends on the kind of
        // damage.
        r = cli({"find", "-f", c.format, d, "T", "N = 3"});
        EXPECT_EQ(r.err, std::string("orvane-cli: warning: the table 'T' is damaged (") + c.found +
                             "); the records that could be read were searched.\n");
    }
}

TEST(CliRecords, ImportReportsAMissingFileOrTableFirst)
{
    TempDir dir;
    std::string db = makePeopleDatabase(dir);
    RunResult r = cli({"import", db, "People", dir.file("absent.csv")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.starts_with("orvane-cli: error 3002: Could not find the CSV file")) << r.err;
    r = cli({"import", db, "Nobody", dir.write("in.csv", "Name\nx\n")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.starts_with("orvane-cli: error 3006: ")) << r.err;
}

// The forms of an option that getopt_long reads, and dash words that are no
// option, all give the same export.
TEST(CliRecords, OptionsMayBeAttachedAbbreviatedOrAnywhere)
{
    TempDir dir;
    std::string db = makeFilledPeopleDatabase(dir);
    const std::string expected = cli({"export", "--where", "[Qty] > 0", db, "People"}).out;
    // If the expected text were empty, runs that printed nothing would pass the comparisons below.
    ASSERT_NE(expected, "");
    // In turn: a value attached to the short option, one after an equals sign, a shortened long
    // name, options after and between the arguments, and a double dash before the last argument.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"export", "-w[Qty] > 0", db, "People"},
             {"export", "--where=[Qty] > 0", db, "People"},
             {"export", "--wh", "[Qty] > 0", db, "People"},
             {"export", db, "-fAccess", "People", "-w", "[Qty] > 0"},
             {"export", "--format=access", "--where", "[Qty] > 0", db, "--", "People"}}) {
        RunResult r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << args[1] << ": " << r.err;
        EXPECT_EQ(r.out, expected) << args[1];
    }
    // A condition that begins with a dash is an argument, not an option.
    RunResult r = cli({"find", db, "People", "-3 = [Qty]"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1,Smith,"), std::string::npos) << r.out;
    // After "--" everything is an argument: here one too many.
    r = cli({"export", db, "--", "People", "--where"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Too many arguments"), std::string::npos) << r.err;
}

TEST(CliRecords, ExportAndFindWriteTheDelimiterHeaderAndNullAskedFor)
{
    TempDir dir;
    std::string db = dir.file("out.db");
    ASSERT_EQ(cli({"create", db}).exitCode, 0);
    ASSERT_EQ(cli({"create-table", db, "T", "N:long", "Name:Text", "Score:Double"}).exitCode, 0);
    // Record 2 has two nulls, record 3 the text NULL, record 4 an empty text and record 5 a tab,
    // so the cases below differ in which values need quotes.
    ASSERT_EQ(cli({"import", db, "T", "-"}, "N,Name,Score\n1,a;b,2.5\n2,,\n3,NULL,-1\n4,\"\",\n5,\"x\ty\",1e+100\n")
                  .exitCode,
              0);
    struct Case {
        std::vector<std::string> options;
        std::string out;
    };
    // A value is quoted when it holds the delimiter in use: a;b under a semicolon, the text with a
    // tab under a tab. With NULL written for nulls, the text NULL of record 3 gains quotes, so the
    // two stay distinct. The tab is passed as two characters, a backslash and a t, which the
    // program has to turn into one.
    const std::vector<Case> cases{
        {{"--delimiter", ";"}, "N;Name;Score\r\n1;\"a;b\";2.5\r\n2;;\r\n3;NULL;-1\r\n4;\"\";\r\n5;x\ty;1e+100\r\n"},
        {{"-d", "\\t", "--no-header"}, "1\ta;b\t2.5\r\n2\t\t\r\n3\tNULL\t-1\r\n4\t\"\"\t\r\n5\t\"x\ty\"\t1e+100\r\n"},
        {{"--null=NULL", "--no-header"}, "1,a;b,2.5\r\n2,NULL,NULL\r\n3,\"NULL\",-1\r\n4,\"\",NULL\r\n5,x\ty,1e+100\r\n"},
        // A delimiter that numbers are written with quotes those that hold it.
        {{"-d.", "--no-header"}, "1.a;b.\"2.5\"\r\n2..\r\n3.NULL.-1\r\n4.\"\".\r\n5.x\ty.1e+100\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"export"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {db, "T"});
        RunResult r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << c.options[0] << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.options[0];
    }
    // Here the delimiter is given as the word tab, and the dash after --null is its value, not an
    // option.
    RunResult r = cli({"find", "--no-header", "--null", "-", "-d", "tab", db, "T", "[N] = 2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2\t-\t-\r\n");
}
