// The ODBC driver on a private PostgreSQL server (started as the tests
// start theirs), side by side with psql doing the same work in the same run:
// copying a native table into the server against psql's \copy from CSV,
// exporting a server table against \copy to CSV, and opening and moving on
// a large table against a 10-row one.
//   odbc_bench [ROWS [MOVE_ROWS [PART]]]   (defaults 1,000,000 and 10,000,000;
//   PART: copy, export or moves alone, to profile one of them)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "engine/copy/copy_database.h"
#include "engine/engine.h"
#include "engine/value_text.h"
#include "measure.h"
#include "support/pg_server.h"

using namespace orvane::engine;

namespace {

std::string psqlCommand(odbctest::PgServer& pg, const std::string& db, const std::string& command)
{
    return "psql -X -q -h " + (pg.folder() / "sock").string() + " -p " + std::to_string(pg.port()) + " -U " +
           odbctest::PgServer::user() + " -d " + db + " -c \"" + command + "\"";
}

struct Bench {
    odbctest::PgServer& pg;
    std::string db, connect, file, csv;
};

// A native table T of `rows` records, and the same rows as CSV for psql.
void makeSource(const Bench& b, long rows)
{
    Engine e;
    auto src = e.create(b.file, ";LANGID=0x0809;CP=1252;COUNTRY=0", 0);
    src->createTable("T", {{"Id", type::Long, 4, 0}, {"Name", type::Text, 30, 0}, {"Amount", type::Double, 8, 0}});
    auto load = src->openLoader("T");
    std::ofstream out(b.csv);
    for (long i = 0; i < rows; ++i) {
        std::string name = "name " + std::to_string(i);
        load->add({Value::integer(i), Value::text(name), Value::real(i * 0.5)});
        out << i << ',' << name << ',' << toText(Value::real(i * 0.5)) << '\n';
    }
    load->commit();
    src->addIndex("T", {"PrimaryKey", {{"Id", false}}, true, true});
}

// Copies T into the server (leaving it there for the export).
void benchCopy(Bench& b, long rows)
{
    double copy = bench::bestOf(1, [&] {
        Engine e;
        auto src = e.open(b.file, false, true);
        auto dst = e.open("", false, false, b.connect);
        copyTables(*src, planCopy(*src, [](FieldDef f) { return f; }), *dst, "The copy");
    });
    b.pg.psql(b.db, "CREATE TABLE p (\"Id\" int PRIMARY KEY, \"Name\" varchar(30), \"Amount\" double precision)");
    double shellCopy = bench::bestOf(1, [&] {
        b.pg.psql(b.db, "TRUNCATE p");
        odbctest::run(psqlCommand(b.pg, b.db, "\\\\copy p from '" + b.csv + "' csv"));
    });
    bench::printRow("copy native table into the server / psql \\copy from csv", std::to_string(rows), copy, shellCopy);
    bench::printGoal("copy against \\copy", copy / shellCopy, 2.0, "x");
}

// The CPU time of this process so far (every thread), in seconds.
double processCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void benchExport(Bench& b, long rows)
{
    double cpu = 1e9;
    double exportTime = bench::bestOf(2, [&] {
        const double cpuBefore = processCpu();
        Engine e;
        auto rs = e.openRows("", b.connect, "T");
        std::string line;
        std::FILE* out = std::fopen("/dev/null", "w");
        rs->forEachRecord([&](const Record& r) {
            line.clear();
            for (const auto& v : r.values) {
                appendText(line, v);
                line += ',';
            }
            std::fwrite(line.data(), 1, line.size(), out);
            return true;
        });
        std::fclose(out);
        cpu = std::min(cpu, processCpu() - cpuBefore);
    });
    double shellExport =
        bench::bestOf(2, [&] { odbctest::run(psqlCommand(b.pg, b.db, "\\\\copy \\\"T\\\" to '/dev/null' csv")); });
    bench::printRow("export a server table / psql \\copy to csv", std::to_string(rows), exportTime, shellExport);
    std::printf("  the export's CPU time in this process (every thread): %s\n", bench::duration(cpu).c_str());
    bench::printGoal("export against \\copy", exportTime / shellExport, 2.0, "x");
}

void benchMoves(Bench& b, long moveRows)
{
    b.pg.psql(b.db, "CREATE TABLE big (id bigint PRIMARY KEY, v text); CREATE TABLE small (id bigint PRIMARY KEY, v text);"
                    "INSERT INTO big SELECT i, 'v' || i FROM generate_series(1, " + std::to_string(moveRows) + ") i;"
                    "INSERT INTO small SELECT i, 'v' || i FROM generate_series(1, 10) i; ANALYZE");
    auto openAndMove = [&](const char* table) {
        return bench::bestOf(3, [&] {
            Engine e;
            auto rs = e.openRows("", b.connect, table);
            for (int i = 0; i < 9; ++i) rs->moveNext();
            rs->moveLast();
            for (int i = 0; i < 9; ++i) rs->movePrevious();
            rs->moveFirst();
        });
    };
    double big = openAndMove("big"), small = openAndMove("small");
    bench::printRow("open a row set, 20 moves: " + std::to_string(moveRows) + " rows / 10 rows", "", big, small);
    bench::printGoal("large table against 10 rows", big / small, 1.5, "x");
}

} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    const long moveRows = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10000000;
    const std::string only = argc > 3 ? argv[3] : "";
    odbctest::PgServer& pg = odbctest::server();
    Bench b{pg, pg.createDatabase("bench"), "", pg.folder().string() + "/source.mdb", pg.folder().string() + "/source.csv"};
    b.connect = "ODBC;" + pg.connectString(b.db);
    bench::printHeader("ODBC on PostgreSQL (" + std::to_string(rows) + " rows)");
    if (only.empty() || only == "copy" || only == "export") makeSource(b, rows);
    if (only.empty() || only == "copy") benchCopy(b, rows);
    if (only == "export") {
        // The server table as the copy would leave it, made by psql.
        pg.psql(b.db, "CREATE TABLE \"T\" (\"Id\" int PRIMARY KEY, \"Name\" varchar(30), \"Amount\" double precision)");
        odbctest::run(psqlCommand(pg, b.db, "\\\\copy \\\"T\\\" from '" + b.csv + "' csv"));
    }
    if (only.empty() || only == "export") benchExport(b, rows);
    if (only.empty() || only == "moves") benchMoves(b, moveRows);
    pg.dropDatabase(b.db);
    return 0;
}
