// The Paradox driver's benchmarks, each beside pxlib or a smaller table in
// the same run:
// - exporting a generated keyed table (1,000,000 records by default) to CSV:
//   orvane-cli export against a pxlib-based exporter (paradox_pxlib_export),
//   each in a process of its own, best of three, wall and processor time and
//   peak memory;
// - appending into a keyed table of 1,000,000 records against one of 10,000
//   (the goal: at most 1.5 times the cost), keys after the last and keys in
//   between, through the driver in this process;
// - the same appends into the smaller table once it has a secondary index
//   (written whole after each append, once after a group of appends).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_sizes.h"
#include "engine/error.h"
#include "engine/paradox/px_bytes.h"
#include "engine/paradox/px_code_page.h"
#include "engine/paradox/px_driver.h"
#include "engine/paradox/px_primary_index.h"
#include "engine/paradox/px_table_files.h"
#include "engine/settings.h"
#include "measure.h"

using namespace orvane::engine;
using namespace orvane::engine::paradox;
namespace fs = std::filesystem;

namespace {

// dir/BIG.DB and BIG.PX: Id N (the key), Name A30, Amount $, Day D, in key
// order in full 2 KiB blocks, as a table restructured by Paradox is.
void generate(const fs::path& dir, const std::string& table, long records)
{
    std::vector<FieldDef> defs = {{"Id", type::Double, 8, 0}, {"Name", type::Text, 30, 0},
                                  {"Amount", type::Currency, 8, 0}, {"Day", type::DateTime, 8, 0}};
    const auto& page = PxCodePage::get(437);
    auto layout = layoutOf(defs, page);
    const int recordSize = 8 + 30 + 8 + 4;
    const int blockSize = 2048;
    const int perBlock = (blockSize - 6) / recordSize;
    const int blocks = static_cast<int>((records + perBlock - 1) / perBlock);
    auto header = buildHeader(layout, 0, 1, blockSize, table + ".DB",
                              HeaderCounts{static_cast<std::uint32_t>(records), blocks});
    FILE* f = std::fopen((dir / (table + ".DB")).c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<std::uint8_t> block(blockSize);
    std::vector<IndexEntry> entries;
    long id = 1;
    for (int b = 1; b <= blocks; ++b) {
        std::fill(block.begin(), block.end(), 0);
        const int n = static_cast<int>(std::min<long>(perBlock, records - id + 1));
        putLe16(block.data(), b < blocks ? static_cast<std::uint32_t>(b + 1) : 0);
        putLe16(block.data() + 2, static_cast<std::uint32_t>(b - 1));
        putLe16(block.data() + 4, static_cast<std::uint32_t>((n - 1) * recordSize));
        for (int s = 0; s < n; ++s, ++id) {
            std::uint8_t* rec = block.data() + 6 + s * recordSize;
            putFlippedDouble(rec, static_cast<double>(id * 10));
            std::snprintf(reinterpret_cast<char*>(rec + 8), 30, "Customer %ld", id);
            putFlippedDouble(rec + 38, static_cast<double>(id % 100000) / 4.0);
            putFlippedInt(rec + 46, 4, 693594 + 30000 + id % 10000);
        }
        entries.push_back(IndexEntry{std::string(reinterpret_cast<const char*>(block.data() + 6), 8),
                                     static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(n)});
        std::fwrite(block.data(), 1, block.size(), f);
    }
    std::fclose(f);
    PxHeader h;
    h.fields = layout;
    h.keyFields = 1;
    h.versionByte = 4;
    writePrimaryIndex((dir / (table + ".PX")).string(), h, entries, false);
}

struct Result {
    double seconds = 0, cpuSeconds = 0;
    long peakKb = 0;
};

Result command(const std::string& cmd)
{
    double start = bench::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    return {bench::now() - start, secs(ru.ru_utime) + secs(ru.ru_stime), ru.ru_maxrss};
}

Result bestOf3(const std::string& cmd)
{
    Result best;
    for (int i = 0; i < 3; ++i) {
        Result r = command(cmd);
        if (i == 0 || r.seconds < best.seconds) best = r;
    }
    return best;
}

// Seconds per append of `count` records into the table, keys from `keyAt`;
// `grouped`: as one group of appends (an import); `indexName`: a secondary
// index on Name is added first.
double appendCost(const fs::path& dir, const std::string& table, int count, const std::function<double(int)>& keyAt,
                  bool grouped = false, bool indexName = false)
{
    auto driver = makeDriver();
    Settings settings = Settings::parse("[Paradox]\nSyncWrites=0\n");
    OpenRequest r;
    r.name = dir.string() + "/";
    r.kind = "Paradox 3.X";
    r.connect = "Paradox 3.X;";
    r.settings = &settings;
    auto db = driver->open(r);
    if (indexName && db->indexes(table).size() < 2) db->addIndex(table, IndexDef{"Name", {{"Name", false}}, false, false});
    auto rows = db->openRows(table);
    const double start = bench::now();
    if (grouped) rows->beginAppends();
    for (int i = 0; i < count; ++i) {
        rows->addNew();
        rows->setValue(0, Value::real(keyAt(i)));
        rows->setValue(1, Value::text("Appended"));
        try {
            rows->update();
        } catch (const Error& e) {
            if (e.code() != ErrorCode::DuplicateValue) throw;
            rows->cancelUpdate();  // a key drawn twice
        }
    }
    if (grouped) rows->endAppends();
    return (bench::now() - start) / count;
}

} // namespace

int main(int argc, char** argv)
{
    auto sizes = bench::benchSizes(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("orvane-paradox-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const long largest = *std::max_element(sizes.begin(), sizes.end());
    const long smallest = *std::min_element(sizes.begin(), sizes.end());

    // ORVANE_BENCH_ONLY=append skips the export (for profiling the appends alone).
    const char* only = std::getenv("ORVANE_BENCH_ONLY");
    const bool exportToo = !only || std::string(only) != "append";
    generate(dir, "BIG", largest);
    if (exportToo) {
    std::printf("\nParadox export of a keyed table of %ld records to CSV (best of 3)\n", largest);
    const std::string db = (dir / "BIG.DB").string();
    Result orvane = bestOf3(std::string(ORVANE_CLI) + " export -f 'Paradox 3.X' '" + dir.string() + "/' BIG > /dev/null");
    Result pxlib = bestOf3(std::string(PXLIB_EXPORT) + " '" + db + "' > /dev/null");
    std::printf("%-28s %10s %10s %10s\n", "", "wall", "cpu", "peak");
    std::printf("%-28s %10s %10s %10s\n", "orvane-cli export", bench::duration(orvane.seconds).c_str(),
                bench::duration(orvane.cpuSeconds).c_str(), bench::megabytes(orvane.peakKb * 1024).c_str());
    std::printf("%-28s %10s %10s %10s\n", "pxlib exporter", bench::duration(pxlib.seconds).c_str(),
                bench::duration(pxlib.cpuSeconds).c_str(), bench::megabytes(pxlib.peakKb * 1024).c_str());
    bench::printGoal("orvane time / pxlib time", orvane.seconds / pxlib.seconds, 1.0, "x");
    }

    std::printf("\nParadox append into keyed tables of %ld and %ld records (200 each, SyncWrites=0)\n", smallest, largest);
    generate(dir, "SMALL", smallest);
    std::mt19937 rng(3);
    auto atEnd = [](long n) { return [n](int i) { return static_cast<double>(n * 10 + 10 + i); }; };
    auto inside = [&](long n) {
        return [n, &rng](int) { return static_cast<double>(rng() % static_cast<unsigned>(n)) * 10 + 5 + (rng() % 4) * 0.25; };
    };
    const double smallEnd = appendCost(dir, "SMALL", 200, atEnd(smallest));
    const double bigEnd = appendCost(dir, "BIG", 200, atEnd(largest));
    const double smallIn = appendCost(dir, "SMALL", 200, inside(smallest));
    const double bigIn = appendCost(dir, "BIG", 200, inside(largest));
    std::printf("%-28s %12s %12s %8s\n", "", std::to_string(smallest).c_str(), std::to_string(largest).c_str(), "ratio");
    std::printf("%-28s %12s %12s %8.2f\n", "append after the last key", bench::duration(smallEnd).c_str(),
                bench::duration(bigEnd).c_str(), bigEnd / smallEnd);
    std::printf("%-28s %12s %12s %8.2f\n", "append between keys", bench::duration(smallIn).c_str(),
                bench::duration(bigIn).c_str(), bigIn / smallIn);
    bench::printGoal("append cost ratio (after the last key)", bigEnd / smallEnd, 1.5, "x");
    bench::printGoal("append cost ratio (between keys)", bigIn / smallIn, 1.5, "x");

    std::printf("\nParadox append between keys into the keyed table of %ld records with a secondary index\n", smallest);
    const double indexedOne = appendCost(dir, "SMALL", 50, inside(smallest), false, true);
    const double indexedGroup = appendCost(dir, "SMALL", 200, inside(smallest), true, true);
    std::printf("%-28s %12s\n", "each on its own", bench::duration(indexedOne).c_str());
    std::printf("%-28s %12s\n", "in a group of 200", bench::duration(indexedGroup).c_str());
    fs::remove_all(dir);
    return 0;
}
