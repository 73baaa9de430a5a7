// xBase tables with index files: 100,000 appends (one append group, as an
// import writes them) to a large table with two tags, in a dBase IV
// production .mdx, in two dBase III .ndx files and in a FoxPro structural
// .cdx, against the same appends to the same table without indexes (goal:
// within 3x; processor time beside the wall time, which a loaded machine
// stretches), and a Find through a tag against the same Find scanning the
// table (goal: under 1 ms). Table sizes and the dialects from the command
// line (default 1,000,000 records, every dialect).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "engine/rowset.h"
#include "engine/xbase/xbase_driver.h"
#include "measure.h"

using namespace orvane::engine;
namespace fs = std::filesystem;

namespace {

// dir/big.dbf: ID N(10), NAME C(30), AMOUNT N(12,2), records 1..n in ID order.
void generate(const fs::path& dir, long records)
{
    const int recLen = 1 + 10 + 30 + 12;
    std::vector<unsigned char> h(32 + 32 * 3 + 1, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    h[0] = 0x03;
    h[1] = 124; h[2] = 1; h[3] = 1;
    put(4, static_cast<std::uint32_t>(records), 4);
    put(8, static_cast<std::uint32_t>(h.size()), 2);
    put(10, recLen, 2);
    struct F { const char* name; char type; int len, dec; } fields[] = {{"ID", 'N', 10, 0}, {"NAME", 'C', 30, 0}, {"AMOUNT", 'N', 12, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        std::memcpy(&h[32 + 32 * i], fields[i].name, std::strlen(fields[i].name));
        h[32 + 32 * i + 11] = static_cast<unsigned char>(fields[i].type);
        h[32 + 32 * i + 16] = static_cast<unsigned char>(fields[i].len);
        h[32 + 32 * i + 17] = static_cast<unsigned char>(fields[i].dec);
    }
    h.back() = 0x0D;
    FILE* dbf = std::fopen((dir / "big.dbf").c_str(), "wb");
    std::fwrite(h.data(), 1, h.size(), dbf);
    char rec[128];
    for (long i = 1; i <= records; ++i) {
        // Names in an order of their own, so that the name tag's inserts land all over it.
        std::snprintf(rec, sizeof rec, " %10ld%-30s%12.2f", i, ("Customer " + std::to_string((i * 7919) % 1000003)).c_str(),
                      static_cast<double>(i % 100000) / 7.0);
        std::fwrite(rec, 1, recLen, dbf);
    }
    std::fputc(0x1A, dbf);
    std::fclose(dbf);
}

std::unique_ptr<Database> openDir(const fs::path& dir, const std::string& kind)
{
    static auto driver = xbase::makeDriver();
    OpenRequest r;
    r.name = dir.string() + "/";
    r.kind = kind;
    r.connect = kind + ";";
    return driver->open(r);
}

double processorSeconds()
{
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(ru.ru_utime) + s(ru.ru_stime);
}

struct Timing {
    double wall = 0, processor = 0;
};

Timing appendTime(const fs::path& dir, const std::string& kind, long first, long count)
{
    auto db = openDir(dir, kind);
    auto rows = db->openRows("big");
    double start = bench::now(), startProcessor = processorSeconds();
    rows->beginAppends();
    for (long i = first; i < first + count; ++i) {
        rows->addNew();
        rows->setValue(0, Value::integer(i));
        rows->setValue(1, Value::text("Appended " + std::to_string((i * 7919) % 1000003)));
        rows->setValue(2, Value::real(static_cast<double>(i % 1000) / 4));
        rows->update();
    }
    rows->endAppends();
    return {bench::now() - start, processorSeconds() - startProcessor};
}

std::string filesOf(const std::string& kind)
{
    if (kind == "dBase IV") return "the production .mdx";
    if (kind == "dBase III") return "two .ndx files";
    return "the structural .cdx";
}

// One dialect's case: "dBase III" keeps the tags in two .ndx files, "dBase IV" in the production .mdx,
// "FoxPro 2.5" in the structural .cdx.
void run(const std::string& kind, long records, long appends)
{
    const std::string files = filesOf(kind);
    fs::path root = fs::temp_directory_path() / ("orvane-xbase-index-bench-" + std::to_string(::getpid()));
    fs::path plain = root / "plain", indexed = root / "indexed";
    fs::create_directories(plain);
    fs::create_directories(indexed);
    generate(plain, records);
    fs::copy_file(plain / "big.dbf", indexed / "big.dbf");
    bench::printHeader(kind + ", " + std::to_string(records) + " records, two tags in " + files);
    double made = bench::now();
    {
        auto db = openDir(indexed, kind);
        db->addIndex("big", IndexDef{"BYID", {{"ID", false}}, false, false});
        db->addIndex("big", IndexDef{"BYNAME", {{"NAME", false}}, false, false});
    }
    std::printf("%-40s %s\n", "add index BYID and BYNAME", bench::duration(bench::now() - made).c_str());
    Timing without = appendTime(plain, kind, records + 1, appends);
    Timing with = appendTime(indexed, kind, records + 1, appends);
    for (const auto& [what, t] : {std::pair{"no index", without}, std::pair{"two tags", with}})
        std::printf("%-40s %s (processor %s)\n", ("append " + std::to_string(appends) + ", " + what).c_str(),
                    bench::duration(t.wall).c_str(), bench::duration(t.processor).c_str());
    bench::printGoal("appends with two tags / without", with.wall / without.wall, 3.0, "x");
    std::printf("%-40s %.3fx\n", "processor time, with / without", with.processor / without.processor);
    const std::string condition = "ID = " + std::to_string(records / 2 + 7);
    auto seek = [&](const fs::path& dir, int repeats) {
        auto db = openDir(dir, kind);
        auto rows = db->openRows("big");
        return bench::bestOf(repeats, [&] {
            rows->findFirst(condition);
            if (rows->noMatch()) std::printf("no match for %s\n", condition.c_str());
        });
    };
    double scanned = seek(plain, 3), sought = seek(indexed, 20);
    std::printf("%-40s %s\n", ("find " + condition + ", scan").c_str(), bench::duration(scanned).c_str());
    std::printf("%-40s %s\n", ("find " + condition + ", through BYID").c_str(), bench::duration(sought).c_str());
    bench::printGoal("indexed find", sought * 1000, 1.0, " ms");
    fs::remove_all(root);
}

} // namespace

// Usage: xbase_index_bench [RECORDS [APPENDS [DIALECT]]]; DIALECT "dBase IV", "dBase III" or "FoxPro 2.5",
// every one when left out.
int main(int argc, char** argv)
{
    const long records = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    const long appends = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 100000;
    const std::vector<std::string> kinds = argc > 3 ? std::vector<std::string>{argv[3]}
                                                    : std::vector<std::string>{"dBase IV", "dBase III", "FoxPro 2.5"};
    for (const auto& kind : kinds) run(kind, records, appends);
}
