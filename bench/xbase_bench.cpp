// Exporting a generated dBase III table with a memo field (100,000 and
// 1,000,000 records by default) to CSV: orvane-cli export and Orvane's xBase
// driver in a process of its own, against pgdbf and python3-dbfread reading
// the same file in the same run, so that each time and peak memory is its own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_sizes.h"
#include "cli/csv_writer.h"
#include "engine/rowset.h"
#include "engine/settings.h"
#include "engine/xbase/xbase_driver.h"
#include "measure.h"

using namespace orvane::engine;
namespace fs = std::filesystem;

namespace {

void put(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// Writes dir/big.dbf and big.dbt: ID N(10), NAME C(30), AMOUNT N(12,2),
// DAY D, FLAG L, NOTE M; every tenth record has a memo.
void generate(const fs::path& dir, long records)
{
    struct F { const char* name; char type; int len, dec; } fields[] = {
        {"ID", 'N', 10, 0}, {"NAME", 'C', 30, 0}, {"AMOUNT", 'N', 12, 2}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}, {"NOTE", 'M', 10, 0}};
    const int n = 6, recLen = 1 + 10 + 30 + 12 + 8 + 1 + 10;
    std::vector<unsigned char> h(32 + 32 * n + 1, 0);
    h[0] = 0x83;
    h[1] = 124; h[2] = 1; h[3] = 1;
    put(h, 4, static_cast<std::uint32_t>(records), 4);
    put(h, 8, static_cast<std::uint32_t>(h.size()), 2);
    put(h, 10, recLen, 2);
    h[29] = 0x01;
    for (int i = 0; i < n; ++i) {
        std::memcpy(&h[32 + 32 * static_cast<std::size_t>(i)], fields[i].name, std::strlen(fields[i].name));
        h[32 + 32 * i + 11] = static_cast<unsigned char>(fields[i].type);
        h[32 + 32 * i + 16] = static_cast<unsigned char>(fields[i].len);
        h[32 + 32 * i + 17] = static_cast<unsigned char>(fields[i].dec);
    }
    h.back() = 0x0D;
    FILE* dbf = std::fopen((dir / "big.dbf").c_str(), "wb");
    FILE* dbt = std::fopen((dir / "big.dbt").c_str(), "wb");
    std::fwrite(h.data(), 1, h.size(), dbf);
    std::vector<unsigned char> mh(512, 0);
    long memos = (records + 9) / 10;
    put(mh, 0, static_cast<std::uint32_t>(1 + memos), 4);
    mh[16] = 0x03;
    std::fwrite(mh.data(), 1, mh.size(), dbt);
    char rec[128], block[512];
    std::uint32_t nextBlock = 1;
    for (long i = 1; i <= records; ++i) {
        char memoRef[11] = "          ";
        if (i % 10 == 1) {
            std::memset(block, 0, sizeof block);
            int len = std::snprintf(block, sizeof block, "Memo of record %ld: the quick brown fox jumps over the lazy dog.", i);
            block[len] = 0x1A;
            block[len + 1] = 0x1A;
            std::fwrite(block, 1, sizeof block, dbt);
            std::snprintf(memoRef, sizeof memoRef, "%10u", nextBlock++);
        }
        std::snprintf(rec, sizeof rec, " %10ld%-30s%12.2f%04ld%02ld%02ld%c%s", i, ("Customer " + std::to_string(i)).c_str(),
                      static_cast<double>(i % 100000) / 7.0, 1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 2 ? 'T' : 'F', memoRef);
        std::fwrite(rec, 1, recLen, dbf);
    }
    std::fputc(0x1A, dbf);
    std::fclose(dbf);
    std::fclose(dbt);
}

// Orvane's engine in this process: every record through the row set's scan,
// written as CSV by orvane-cli's own writer.
int exportWithOrvane(const std::string& dir)
{
    auto driver = xbase::makeDriver();
    Settings settings;
    OpenRequest r;
    r.name = dir;
    r.kind = "dBase III";
    r.connect = "dBase III;";
    r.readOnly = true;
    r.settings = &settings;
    auto db = driver->open(r);
    auto rows = db->openRows("big");
    FILE* out = std::fopen("/dev/null", "w");
    std::string buffer;
    rows->forEachRecord([&](const Record& rec) {
        for (std::size_t i = 0; i < rec.values.size(); ++i) {
            if (i) buffer += ',';
            orvane::cli::appendCsvValue(buffer, rec.values[i]);
        }
        buffer += orvane::cli::csvRecordEnd;
        if (buffer.size() >= 64 * 1024) {
            std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
        return true;
    });
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    std::fclose(out);
    return 0;
}

// orvane-cli of the same build (ORVANE_CLI overrides), or "" when it is not built.
std::string cliProgram()
{
    if (const char* e = std::getenv("ORVANE_CLI")) return e;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    fs::path cli = self.parent_path().parent_path() / "src" / "cli" / "orvane-cli";
    return !ec && fs::exists(cli) ? cli.string() : std::string();
}

struct Result {
    double seconds = 0, cpuSeconds = 0;
    long peakKb = 0;
    int status = -1;
};

Result inChild(const std::function<int()>& work)
{
    double start = bench::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        ::_exit(rc);
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {bench::now() - start, seconds(ru.ru_utime) + seconds(ru.ru_stime), ru.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

Result command(const std::string& cmd)
{
    return inChild([&] { return ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr)); });
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<long> sizes = bench::benchSizes(argc, argv);
    if (argc < 2) sizes = {100000, 1000000};
    fs::path base = fs::temp_directory_path() / ("orvane-xbase-bench-" + std::to_string(::getpid()));
    std::printf("Export of a dBase III table with a memo field to CSV (best of 3 rounds; processor time; peak resident memory)\n");
    std::printf("%-10s %-18s %12s %12s %12s\n", "records", "reader", "time", "cpu", "peak memory");
    double lastRatio = 0;
    const std::string cli = cliProgram();
    if (cli.empty()) std::printf("(orvane-cli is not built: only the engine in this process is measured)\n");
    for (long n : sizes) {
        fs::path dir = base / std::to_string(n);
        fs::create_directories(dir);
        generate(dir, n);
        std::string d = dir.string() + "/";
        struct Contender {
            const char* name;
            std::function<Result()> run;
        };
        std::vector<Contender> contenders;
        if (!cli.empty())
            contenders.push_back({"orvane-cli", [&] {
                                      return command("'" + cli + "' export -f 'dBase III' '" + d + "' big > /dev/null");
                                  }});
        contenders.push_back({"orvane engine", [&] { return inChild([&] { return exportWithOrvane(d); }); }});
        contenders.push_back({"pgdbf", [&] { return command("pgdbf -P -m '" + d + "big.dbt' '" + d + "big.dbf' > /dev/null"); }});
        contenders.push_back({"dbfread", [&] {
            return command("/usr/bin/python3 -c \"import csv,sys,dbfread; w=csv.writer(open('/dev/null','w'));"
                           " [w.writerow(r.values()) for r in dbfread.DBF('" + d + "big.dbf', encoding='cp437')]\"");
        }});
        // Three rounds, each running every contender in turn, so that a
        // change in the machine's load falls on all of them; the best of
        // each: the run least disturbed by the rest of the machine.
        std::vector<Result> best(contenders.size());
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < contenders.size(); ++i) {
                Result r = contenders[i].run();
                Result& b = best[i];
                if (round == 0) {
                    b = r;
                    continue;
                }
                b.seconds = std::min(b.seconds, r.seconds);
                b.cpuSeconds = std::min(b.cpuSeconds, r.cpuSeconds);
                b.peakKb = std::max(b.peakKb, r.peakKb);
                if (r.status != 0) b.status = r.status;
            }
        }
        double orvane = 0, pg = 0;
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            const auto& c = contenders[i];
            const Result& b = best[i];
            std::printf("%-10ld %-18s %12s %12s %9.1f MB%s\n", n, c.name, bench::duration(b.seconds).c_str(),
                        bench::duration(b.cpuSeconds).c_str(), static_cast<double>(b.peakKb) / 1024.0,
                        b.status == 0 ? "" : "  (failed)");
            if (orvane == 0 && std::string(c.name).rfind("orvane", 0) == 0) orvane = b.seconds;
            if (std::string(c.name) == "pgdbf") pg = b.seconds;
        }
        std::fflush(stdout);
        lastRatio = orvane / pg;
        std::printf("%-10ld orvane / pgdbf time: %.2fx\n", n, lastRatio);
        fs::remove_all(dir);
    }
    fs::remove_all(base);
    bench::printGoal(cli.empty() ? "orvane engine / pgdbf export time" : "orvane-cli / pgdbf export time", lastRatio, 1.0,
                     "x");
    return 0;
}
