// orvane-cli import of a CSV file against the sqlite3 shell's .import of the
// same file into a plain table, both whole processes: 200,000 records into a
// table without a counter, and 1,000,000 (or the sizes given) into one whose
// counter has no index, where each append must cost the same however large
// the table has grown. Each run imports into a new database; the figures
// are the best of five rounds that run the two in turn.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_data.h"
#include "child_process.h"
#include "measure.h"

using namespace bench;

namespace {

const std::string shellProgram = "/usr/bin/sqlite3";

// Name,Qty,Score,Born: the Bench table's values without its key.
std::string writeCsv(const std::string& dir, long rows)
{
    std::string path = dir + "/import-" + std::to_string(rows) + ".csv";
    if (std::filesystem::exists(path)) return path;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return path;
    std::fputs("Name,Qty,Score,Born\n", f);
    for (long i = 1; i <= rows; ++i)
        std::fprintf(f, "name%ld,%ld,%.17g,%04ld-%02ld-%02ld\n", i, qtyOf(i), static_cast<double>(i) / 7.0,
                     1990 + (i / 336) % 100, 1 + (i / 28) % 12, 1 + i % 28);
    std::fclose(f);
    return path;
}

bool run(const std::vector<std::string>& args)
{
    return runChild(args, "").seconds > 0;
}

// One contender: the steps that make its new, empty database, and the import.
struct Contender {
    std::string db;
    std::vector<std::vector<std::string>> prepare;
    std::vector<std::string> import;
};

Contender shellImport(const std::string& dir, const std::string& csv)
{
    std::string db = dir + "/import-shell.db";
    return {db,
            {{shellProgram, db, "CREATE TABLE T (Name VARCHAR(40), Qty INTEGER, Score DOUBLE, Born DATETIME)"}},
            {shellProgram, db, ".import --csv --skip 1 " + csv + " T"}};
}

Contender cliImport(const std::string& dir, const std::string& csv, bool counter)
{
    std::string db = dir + "/import-cli.db";
    std::vector<std::string> table{ORVANE_CLI, "create-table", db, "T"};
    if (counter) table.push_back("ID:long:counter");
    for (const char* f : {"Name:Text:40", "Qty:long", "Score:Double", "Born:datetime"}) table.push_back(f);
    return {db, {{ORVANE_CLI, "create", db}, table}, {ORVANE_CLI, "import", db, "T", csv}};
}

// The best import time of each contender over five rounds, each round
// running them in turn into new databases, so that a change in the machine's
// load (a shared machine's memory and caches) falls on both alike.
std::pair<double, double> bestImports(const Contender& orvane, const Contender& shell)
{
    constexpr int rounds = 5;
    double best[2] = {1e300, 1e300};
    const Contender* contenders[2] = {&orvane, &shell};
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            const Contender& c = *contenders[i];
            std::filesystem::remove(c.db);
            for (const auto& step : c.prepare)
                if (!run(step)) return {0, 0};
            ChildFigures f = runChild(c.import, "");
            if (f.seconds <= 0) return {0, 0};
            best[i] = std::min(best[i], f.seconds);
        }
    }
    for (const Contender* c : contenders) std::filesystem::remove(c->db);
    return {best[0], best[1]};
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = benchDirectory();
    std::filesystem::create_directories(dir);
    long plainRows = 200000;
    std::vector<long> counterRows;
    for (int i = 1; i < argc; ++i)
        if (long n = std::strtol(argv[i], nullptr, 10); n > 0) counterRows.push_back(n);
    if (counterRows.empty()) counterRows = {1000000};

    printHeader("orvane-cli import against the shell's .import (whole process)");
    std::string csv = writeCsv(dir, plainRows);
    auto [plain, shell] = bestImports(cliImport(dir, csv, false), shellImport(dir, csv));
    printRow("import, no counter", std::to_string(plainRows), plain, shell);
    std::vector<std::pair<std::string, double>> goals{{"import of " + std::to_string(plainRows) + " rows, no counter", plain / shell}};
    for (long n : counterRows) {
        csv = writeCsv(dir, n);
        auto [counted, plainShell] = bestImports(cliImport(dir, csv, true), shellImport(dir, csv));
        printRow("import, unindexed counter", std::to_string(n), counted, plainShell);
        goals.emplace_back("import of " + std::to_string(n) + " rows, unindexed counter", counted / plainShell);
    }
    std::printf("\n");
    for (const auto& [what, ratio] : goals) printGoal(what + " / shell", ratio, 1.5, "x");
    return 0;
}
