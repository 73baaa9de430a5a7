// orvane-cli import of a CSV file against the sqlite3 shell's .import of the
// same file into a plain table, both whole processes: 200,000 records into a
// table without a counter, and 1,000,000 (or the sizes given) into one whose
// counter has no index, where each append must cost the same however large
// the table has grown. Each run imports into a new database.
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

// The best of three imports, each into a new database made by `prepare`.
double bestImport(const std::string& db, const std::vector<std::vector<std::string>>& prepare,
                  const std::vector<std::string>& import)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        std::filesystem::remove(db);
        for (const auto& step : prepare)
            if (!run(step)) return 0;
        ChildFigures f = runChild(import, "");
        if (f.seconds > 0 && f.seconds < best) best = f.seconds;
    }
    std::filesystem::remove(db);
    return best;
}

double shellImport(const std::string& dir, const std::string& csv)
{
    std::string db = dir + "/import-shell.db";
    return bestImport(db, {{shellProgram, db, "CREATE TABLE T (Name VARCHAR(40), Qty INTEGER, Score DOUBLE, Born DATETIME)"}},
                      {shellProgram, db, ".import --csv --skip 1 " + csv + " T"});
}

double cliImport(const std::string& dir, const std::string& csv, bool counter)
{
    std::string db = dir + "/import-cli.db";
    std::vector<std::string> table{ORVANE_CLI, "create-table", db, "T"};
    if (counter) table.push_back("ID:long:counter");
    for (const char* f : {"Name:Text:40", "Qty:long", "Score:Double", "Born:datetime"}) table.push_back(f);
    return bestImport(db, {{ORVANE_CLI, "create", db}, table}, {ORVANE_CLI, "import", db, "T", csv});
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
    double plain = cliImport(dir, csv, false), shell = shellImport(dir, csv);
    printRow("import, no counter", std::to_string(plainRows), plain, shell);
    std::vector<std::pair<std::string, double>> goals{{"import of " + std::to_string(plainRows) + " rows, no counter", plain / shell}};
    for (long n : counterRows) {
        csv = writeCsv(dir, n);
        double counted = cliImport(dir, csv, true), plainShell = shellImport(dir, csv);
        printRow("import, unindexed counter", std::to_string(n), counted, plainShell);
        goals.emplace_back("import of " + std::to_string(n) + " rows, unindexed counter", counted / plainShell);
    }
    std::printf("\n");
    for (const auto& [what, ratio] : goals) printGoal(what + " / shell", ratio, 1.5, "x");
    return 0;
}
