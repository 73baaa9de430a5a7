// create, create-table, add-field, add-index, delete-index, delete-table,
// tables and schema on a native database made by the CLI, with the sqlite3
// shell judging the file.
#include <gtest/gtest.h>

#include "sample_database.h"

using namespace cli_test;

TEST(CliStructure, SchemaListsEveryFieldAndIndexExactly)
{
    TempDir dir;
    std::string db = makePeopleDatabase(dir);
    ASSERT_EQ(cli({"add-index", "--primary", "--unique", db, "People", "PrimaryKey", "ID"}).exitCode, 0);
    RunResult r = cli({"add-index", db, "People", "ByName", "+Name;-Born"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = cli({"schema", db, "People"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "field\tID\tLong Integer\t4\t16\n"
                     "field\tName\tText\t40\t0\n"
                     "field\tActive\tBoolean\t1\t0\n"
                     "field\tAge\tByte\t1\t0\n"
                     "field\tQty\tInteger\t2\t0\n"
                     "field\tPrice\tCurrency\t8\t0\n"
                     "field\tRatio\tSingle\t4\t0\n"
                     "field\tScore\tDouble\t8\t0\n"
                     "field\tBorn\tDate/Time\t8\t0\n"
                     "field\tPhoto\tBinary\t0\t0\n"
                     "field\tNotes\tMemo\t0\t0\n"
                     "index\tPrimaryKey\t+ID\tUnique\tPrimary\n"
                     "index\tByName\t+Name;-Born\tDuplicates OK\tNot Primary\n");

    // The file is an ordinary SQLite database with a table of that name.
    EXPECT_EQ(sqlite(db, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'People'"), "1\n");
    EXPECT_EQ(sqlite(db, "SELECT group_concat(name, ',') FROM pragma_table_info('People')"),
              "ID,Name,Active,Age,Qty,Price,Ratio,Score,Born,Photo,Notes\n");
}

TEST(CliStructure, FieldSpellingsGiveTheirTypes)
{
    TempDir dir;
    std::string db = dir.file("fields.db");
    ASSERT_EQ(cli({"create", db}).exitCode, 0);
    ASSERT_EQ(cli({"create-table", db, "T", "First:Text"}).exitCode, 0);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"A:Long Integer", "A\tLong Integer\t4\t0"},
        {"B:LongInteger", "B\tLong Integer\t4\t0"},
        {"C:long", "C\tLong Integer\t4\t0"},
        {"D:4:COUNTER", "D\tLong Integer\t4\t16"},
        {"E:Date/Time", "E\tDate/Time\t8\t0"},
        {"F:DATETIME", "F\tDate/Time\t8\t0"},
        {"G:int", "G\tInteger\t2\t0"},
        {"H:bool", "H\tBoolean\t1\t0"},
        {"I:text:255", "I\tText\t255\t0"},
        {"J:10", "J\tText\t50\t0"},
        {"Ratio:Single:4", "Ratio\tSingle\t4\t0"},
        {"a:b:Text:7", "a:b\tText\t7\t0"},
        {"c:d:10", "c:d\tText\t50\t0"},
    };
    std::string expected = "field\tFirst\tText\t50\t0\n";
    for (const auto& [field, line] : cases) {
        RunResult r = cli({"add-field", db, "T", field});
        EXPECT_EQ(r.exitCode, 0) << field << ": " << r.err;
        expected += "field\t" + line + "\n";
    }
    EXPECT_EQ(cli({"schema", db, "T"}).out, expected);
}

// A format that stores a type as another says so when the field is made,
// and schema shows what it reads back as.
TEST(CliStructure, CreateTableAndAddFieldNameTheFieldsThatReadBackAsAnotherType)
{
    TempDir dir;
    std::string d = dir.path().string() + "/";
    RunResult r = cli({"create-table", "-f", "dBase III", d, "T", "N:Long", "NAME:Text:10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "orvane-cli: note: the field 'N' was made as Long Integer and reads back as Double.\n");
    r = cli({"add-field", "-f", "dBase III", d, "T", "Q:Integer"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "orvane-cli: note: the field 'Q' was made as Integer and reads back as Long Integer.\n");
    r = cli({"add-field", "-f", "dBase III", d, "T", "OK:Boolean"});
    EXPECT_EQ(r.err, "");
    r = cli({"schema", "-f", "dBase III", d, "T"});
    EXPECT_NE(r.out.find("field\tN\tDouble\t"), std::string::npos) << r.out;
}

TEST(CliStructure, TablesListsUserTablesAndSystemTablesOnRequest)
{
    TempDir dir;
    std::string db = makePeopleDatabase(dir);
    ASSERT_EQ(cli({"create-table", db, "Accounts", "No:long"}).exitCode, 0);
    RunResult r = cli({"tables", db});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Accounts\nPeople\n");
    RunResult all = cli({"tables", "--system", db});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_NE(all.out.find("Accounts\n"), std::string::npos);
    EXPECT_NE(all.out.find("People\n"), std::string::npos);
    EXPECT_GT(all.out.size(), r.out.size()) << "no system table listed: " << all.out;
}

TEST(CliStructure, DeletingIndexesAndTablesRemovesThem)
{
    TempDir dir;
    std::string db = makePeopleDatabase(dir);
    ASSERT_EQ(cli({"add-index", db, "People", "ByAge", "-Age"}).exitCode, 0);
    ASSERT_EQ(cli({"add-index", "--unique", db, "People", "ByQty", "Qty"}).exitCode, 0);
    RunResult r = cli({"delete-index", db, "People", "ByAge"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = cli({"schema", db, "People"});
    EXPECT_EQ(r.out.find("ByAge"), std::string::npos);
    EXPECT_NE(r.out.find("index\tByQty\t+Qty\tUnique\tNot Primary\n"), std::string::npos) << r.out;

    r = cli({"delete-table", db, "People"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cli({"tables", db}).out, "");
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM sqlite_master WHERE name = 'People'"), "0\n");
}

TEST(CliStructure, EngineRefusalsExitTwoWithTheirNumbers)
{
    TempDir dir;
    std::string db = makePeopleDatabase(dir);
    ASSERT_EQ(cli({"add-index", "--primary", db, "People", "PK", "ID"}).exitCode, 0);
    std::vector<std::string> wide{"create-table", db, "Wide"};
    std::string elevenFields;
    for (int i = 1; i <= 11; ++i) {
        wide.push_back("F" + std::to_string(i) + ":long");
        elevenFields += (i > 1 ? ";F" : "F") + std::to_string(i);
    }
    ASSERT_EQ(cli(wide).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        int number;
    };
    const std::vector<Case> cases{
        {{"create", db}, 3004},
        {{"create-table", db, "People", "X:Text"}, 3005},
        {{"schema", db, "Nobody"}, 3006},
        {{"export", db, "Nobody"}, 3006},
        {{"delete-table", db, "Nobody"}, 3006},
        {{"add-field", db, "People", "Name:Text"}, 3008},
        {{"create-table", db, "Bad.Name", "X:Text"}, 3007},
        {{"add-index", db, "People", "ByName", "Nobody"}, 3027},
        {{"add-index", db, "People", "PK", "Name"}, 3028},
        {{"add-index", "--primary", db, "People", "PK2", "Name"}, 3283},
        {{"add-index", db, "Wide", "All", elevenFields}, 3277},
        {{"delete-index", db, "People", "Nobody"}, 3018},
        {{"add-index", db, "People", "Empty", ";"}, 3001},
    };
    for (const auto& c : cases) {
        RunResult r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[0] << " " << c.args.back();
        EXPECT_TRUE(r.err.starts_with("orvane-cli: error " + std::to_string(c.number) + ": "))
            << c.args[0] << " " << c.args.back() << ": " << r.err;
    }
}

// schema --sql in SQLite's dialect makes, in the sqlite3 shell, a table that
// reads back with the same types, sizes and indexes.
TEST(CliStructure, SchemaSqlMakesTheSameTableAgain)
{
    TempDir dir;
    std::string db = makePeopleDatabase(dir);
    ASSERT_EQ(cli({"add-index", "--primary", db, "People", "PrimaryKey", "ID"}).exitCode, 0);
    ASSERT_EQ(cli({"add-index", "--unique", db, "People", "ByName", "+Name;-Born"}).exitCode, 0);
    RunResult sql = cli({"schema", "--sql", db, "People"});
    ASSERT_EQ(sql.exitCode, 0) << sql.err;
    EXPECT_EQ(sql.out, cli({"schema", db, "People", "--sql", "--dialect=SQLite"}).out);

    std::string copy = dir.file("copy.db");
    sqlite(copy, sql.out);
    // The counter attribute lives in Orvane's own tables, which the plain
    // statements do not make: compare the rest.
    auto withoutAttributes = [](const std::string& schema) {
        std::string out;
        for (std::size_t at = 0, nl; (nl = schema.find('\n', at)) != std::string::npos; at = nl + 1) {
            std::string line = schema.substr(at, nl - at);
            if (line.starts_with("field\t")) line = line.substr(0, line.rfind('\t'));
            out += line + "\n";
        }
        return out;
    };
    EXPECT_EQ(withoutAttributes(cli({"schema", copy, "People"}).out), withoutAttributes(cli({"schema", db, "People"}).out));
}

TEST(CliStructure, SchemaSqlInPostgresqlDialect)
{
    TempDir dir;
    std::string db = dir.file("pg.db");
    ASSERT_EQ(cli({"create", db}).exitCode, 0);
    ASSERT_EQ(cli({"create-table", db, "Odd \"Name\"", "No:long:counter", "Title:Text:30", "Paid:Currency",
                   "When:datetime", "Flag:bool", "Tiny:Byte", "Pic:Binary", "Notes:Memo", "R:Single", "D:Double"})
                  .exitCode,
              0);
    ASSERT_EQ(cli({"add-index", "--primary", db, "Odd \"Name\"", "PK", "-No"}).exitCode, 0);
    ASSERT_EQ(cli({"add-index", db, "Odd \"Name\"", "ByTitle", "Title;-When"}).exitCode, 0);
    RunResult r = cli({"schema", "--sql", "--dialect", "postgresql", db, "odd \"name\""});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "CREATE TABLE \"Odd \"\"Name\"\"\" (\n"
                     "  \"No\" INTEGER GENERATED BY DEFAULT AS IDENTITY,\n"
                     "  \"Title\" VARCHAR(30),\n"
                     "  \"Paid\" NUMERIC(19,4),\n"
                     "  \"When\" TIMESTAMP,\n"
                     "  \"Flag\" BOOLEAN,\n"
                     "  \"Tiny\" SMALLINT,\n"
                     "  \"Pic\" BYTEA,\n"
                     "  \"Notes\" TEXT,\n"
                     "  \"R\" REAL,\n"
                     "  \"D\" DOUBLE PRECISION,\n"
                     "  PRIMARY KEY (\"No\")\n"
                     ");\n"
                     "CREATE INDEX \"Odd \"\"Name\"\".ByTitle\" ON \"Odd \"\"Name\"\"\" (\"Title\", \"When\" DESC);\n");
}

// An xBase table whose .ndx another program left behind: read-only with the
// command to run, and reindex rebuilds it so that the table takes writes.
TEST(CliStructure, ReindexRebuildsAStaleXbaseIndex)
{
    TempDir dir;
    std::string d = dir.path().string() + "/";
    ASSERT_EQ(cli({"create-table", "-f", "dBase III", d, "T", "N:Long", "NAME:Text:10"}).exitCode, 0);
    ASSERT_EQ(cli({"add-index", "-f", "dBase III", d, "T", "BYNAME", "NAME"}).exitCode, 0);
    std::filesystem::copy_file(dir.path() / "byname.ndx", dir.path() / "old.bak");
    ASSERT_EQ(cli({"import", "-f", "dBase III", d, "T", dir.write("in.csv", "N,NAME\n1,b\n2,a\n")}).exitCode, 0);
    std::filesystem::rename(dir.path() / "old.bak", dir.path() / "byname.ndx");
    RunResult r = cli({"import", "-f", "dBase III", d, "T", dir.write("more.csv", "N,NAME\n3,c\n")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("rebuild them with orvane-cli reindex -f 'dBase III'"), std::string::npos) << r.err;
    r = cli({"reindex", "-f", "dBase III", d, "T"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, (dir.path() / "byname.ndx").string() + "\n");
    EXPECT_EQ(cli({"import", "-f", "dBase III", d, "T", dir.file("more.csv")}).exitCode, 0);
    // Indexes that live inside the database file are nothing to rebuild.
    std::string db = makePeopleDatabase(dir);
    EXPECT_EQ(cli({"reindex", db, "People"}).exitCode, 2);
}

// Repair of an xBase table file rebuilds the stale indexes of its directory
// and leaves sound tables alone.
TEST(CliStructure, RepairOfAnXbaseTableFileRebuildsStaleIndexes)
{
    TempDir dir;
    std::string d = dir.path().string() + "/";
    ASSERT_EQ(cli({"create-table", "-f", "dBase III", d, "T", "NAME:Text:10"}).exitCode, 0);
    ASSERT_EQ(cli({"add-index", "-f", "dBase III", d, "T", "BYNAME", "NAME"}).exitCode, 0);
    std::string dbf = (dir.path() / "T.dbf").string();
    EXPECT_EQ(cli({"repair", dbf}).out, "");  // sound: nothing to say
    dir.write("T.index-pending", "");
    RunResult r = cli({"repair", dbf});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("The indexes of the table 'T' were rebuilt from its records (byname.ndx)."), std::string::npos)
        << r.out;
    EXPECT_EQ(cli({"import", "-f", "dBase III", d, "T", dir.write("in.csv", "NAME\nx\n")}).exitCode, 0);
}
