// The command line itself: help, version, usage errors and the error line
// format; none of these needs a database.
#include <gtest/gtest.h>

#include "cli_runner.h"

using cli_test::cli;
using cli_test::RunResult;
using cli_test::TempDir;

TEST(CliHelp, HelpAndDashDashHelpPrintTheSameFullText)
{
    RunResult help = cli({"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    for (const char* word : {"--help", "-h"}) {
        RunResult r = cli({word});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, help.out) << word;
    }
    for (const char* part : {"tables [--system] [-f FORMAT] DB", "add-index [-f FORMAT] [--primary] [--unique]",
                             "compact SRC DST", "repair FILE", "dBase III", "FoxPro 2.5", "Paradox 3.X", "Btrieve",
                             "ODBC", "NAME:TYPE[:SIZE][:counter]", "Long Integer", "RFC 4180", "records before it",
                             "Exit codes", "error NNNN", "COMMAND --help"})
        EXPECT_NE(help.out.find(part), std::string::npos) << "help lacks: " << part;
}

// Without a command nothing runs: the usage goes to standard error, and the
// exit code is that of a wrong command line.
TEST(CliHelp, NoCommandPrintsTheUsageOnStandardErrorAndExitsTwo)
{
    RunResult none = cli({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(none.err.starts_with("Usage:\n  orvane-cli tables ")) << none.err;
    EXPECT_NE(none.err.find("orvane-cli --help"), std::string::npos) << none.err;
}

// Every command has a help of its own naming each of its options.
TEST(CliHelp, EachCommandHasItsOwnHelp)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands{
        {"tables", {"--system", "-f, --format FORMAT"}},
        {"schema", {"--sql", "--dialect NAME"}},
        {"export", {"-w, --where CONDITION", "-d, --delimiter CHAR", "--no-header", "--null TEXT"}},
        {"find", {"--delimiter", "--no-header", "--null"}},
        {"import", {"--format"}},
        {"create", {"--version VERSION"}},
        {"create-table", {"--format"}}, {"add-field", {"--format"}},
        {"add-index", {"--primary", "--unique"}},
        {"delete-index", {"--format"}}, {"delete-table", {"--format"}}, {"reindex", {"--format"}},
        {"compact", {"--help"}}, {"repair", {"--help"}},
    };
    for (const auto& [command, options] : commands) {
        RunResult r = cli({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err;
        EXPECT_TRUE(r.out.starts_with("Usage: orvane-cli " + command + " ")) << r.out;
        for (const auto& o : options) EXPECT_NE(r.out.find(o), std::string::npos) << command << " lacks " << o;
        // --help wins over missing arguments, and "help COMMAND" says the same.
        EXPECT_EQ(cli({"help", command}).out, r.out) << command;
    }
}

TEST(CliHelp, VersionPrintsProgramNameAndVersion)
{
    RunResult r = cli({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("orvane-cli ")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n"));
    EXPECT_GT(r.out.size(), std::string("orvane-cli \n").size());
}

struct UsageCase {
    std::vector<std::string> args;
    std::string mentions;  // a word the message must contain
};

TEST(CliUsage, BadCommandLinesExitTwoWithError3001)
{
    const std::vector<UsageCase> cases{
        {{"frobnicate"}, "'frobnicate'"},
        {{"tables"}, "Too few arguments for 'tables'"},
        {{"tables", "a.db", "b.db"}, "Too many arguments"},
        {{"schema", "a.db"}, "schema [-f FORMAT] DB TABLE"},
        {{"tables", "-f"}, "needs a value"},
        {{"tables", "--bogus", "a.db"}, "no option '--bogus'"},
        {{"tables", "--where", "x", "a.db"}, "no option '--where'"},
        {{"tables", "-f", "Lotus", "a.db"}, "Unknown format 'Lotus'"},
        {{"tables", "-f", "Access", "-f", "Access", "a.db"}, "given twice"},
        {{"tables", "--system=yes", "a.db"}, "takes no value"},
        {{"create", "--version", "2.0", "new.db"}, "use 1.0 or 1.1"},
        {{"create-table", "a.db", "T"}, "Too few arguments"},
        {{"create-table", "a.db", "T", "NoType"}, "has no type"},
        {{"create-table", "a.db", "T", ":Text"}, "has no name"},
        {{"add-field", "a.db", "T", "N:Long:8"}, "only Text fields take a size"},
        {{"tables", "--sys", "--s", "a.db"}, "--system was given twice"},
        {{"export", "--n", "a.db", "T"}, "ambiguous"},
        {{"tables", "--format"}, "needs a value"},
        {{"help", "frobnicate"}, "'frobnicate'"},
        {{"schema", "--dialect", "sqlite", "a.db", "T"}, "goes with --sql"},
        {{"schema", "--sql", "--dialect=oracle", "a.db", "T"}, "Unknown SQL dialect 'oracle'"},
        {{"export", "-d", ";;", "a.db", "T"}, "delimiter"},
        {{"export", "--delimiter=", "a.db", "T"}, "delimiter"},
        {{"export", "-d\"", "a.db", "T"}, "delimiter"},
        {{"find", "--null", "a,b", "a.db", "T", "[x] = 1"}, "null text"},
    };
    for (const auto& c : cases) {
        RunResult r = cli(c.args);
        std::string shown = c.args.empty() ? "" : c.args[0];
        EXPECT_EQ(r.exitCode, 2) << shown;
        EXPECT_TRUE(r.err.starts_with("orvane-cli: error 3001: ")) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliUsage, BadFieldDefinitionsHaveTheirOwnNumbers)
{
    // Checked before the database is opened, so no database is needed.
    struct Case {
        std::string field;
        std::string prefix;
    };
    for (const Case& c : {Case{"A:Quantity", "orvane-cli: error 3031: Unknown field type 'Quantity'"},
                          Case{"A:9", "orvane-cli: error 3031: "}, Case{"A:13", "orvane-cli: error 3031: "},
                          Case{"A:Text:0", "orvane-cli: error 3032: "}, Case{"A:Text:256", "orvane-cli: error 3032: "}}) {
        RunResult r = cli({"add-field", "a.db", "T", c.field});
        EXPECT_EQ(r.exitCode, 2) << c.field;
        EXPECT_TRUE(r.err.starts_with(c.prefix)) << r.err;
    }
}

TEST(CliErrors, FilesThatAreNoDatabaseGiveTheEngineNumber)
{
    TempDir dir;
    std::string text = dir.write("notes.txt", "just some text, no database\n");
    struct Case {
        std::vector<std::string> args;
        std::string prefix;
    };
    const std::vector<Case> cases{
        {{"tables", dir.file("missing.db")}, "orvane-cli: error 3002: "},
        {{"tables", dir.path().string()}, "orvane-cli: error 3026: "},
        {{"tables", text}, "orvane-cli: error 3003: "},
        {{"schema", text, "T"}, "orvane-cli: error 3003: "},
        {{"export", dir.file("missing.db"), "T"}, "orvane-cli: error 3002: "},
        {{"compact", dir.file("missing.db"), dir.file("out.db")}, "orvane-cli: error 3002: "},
        {{"repair", dir.file("missing.db")}, "orvane-cli: error 3002: "},
        {{"tables", "-f", "odbc", "DSN=orvane-no-such-source"}, "orvane-cli: error "},
    };
    for (const auto& c : cases) {
        RunResult r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[0] << " " << c.args[1];
        EXPECT_TRUE(r.err.starts_with(c.prefix)) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.out, "");
    }
}
