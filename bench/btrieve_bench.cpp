// Exporting Btrieve data files of 10,000 and 1,000,000 records (written by
// the tests' generator from the format description): the cost per record
// must not grow with the file, nor the memory the export uses. The export
// is the one orvane-cli runs: a row-set scan, each value appended as text.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_sizes.h"
#include "btrieve_writer.h"
#include "engine/engine.h"
#include "engine/value_text.h"
#include "measure.h"

using namespace bench;
namespace gen = orvane::test::btrieve;
namespace fs = std::filesystem;

namespace {

// 64-byte records: id, name, amount (CURRENCY), date, then filler.
void fill(std::uint64_t i, std::uint8_t* r)
{
    // The fields lie at fixed offsets: id 0-3, name 4-23, amount 24-31, date 32-35, filler 36-63.
    // Their total must stay equal to shape.recordLength, and the key offsets in main must follow
    // any move.
    gen::put32(r, static_cast<std::uint32_t>(i));
    char name[21];
    // "Customer " is 9 characters and the number is padded to 11, which makes 20 plus the
    // terminator. The copy below takes just the 20, so the field holds no null byte.
    std::snprintf(name, sizeof name, "Customer %-11llu", static_cast<unsigned long long>(i));
    std::memcpy(r + 4, name, 20);
    const std::int64_t amount = static_cast<std::int64_t>(i) * 12345;
    std::memcpy(r + 24, &amount, 8);
    // Day, month, then year. Days stop at 28, so the date exists in every month: record 30 gets
    // day 3, month 7, year 1990.
    r[32] = static_cast<std::uint8_t>(1 + i % 28), r[33] = static_cast<std::uint8_t>(1 + i % 12);
    gen::put16(r + 34, static_cast<std::uint16_t>(1990 + i % 30));
    std::memset(r + 36, 'x', 28);
}

struct Figures {
    double seconds = 0;
    long rssGrowth = 0;
    std::size_t bytes = 0;
};

// The time covers opening the row set as well as the scan. Output goes to the null device, so no
// disk writing is measured, but the text is still built and handed to stdio in full.
Figures exportOnce(orvane::engine::Engine& engine, const std::string& path)
{
    Figures f;
    // Taken before the rows are opened, so what the row set itself allocates counts as growth.
    const long before = currentRss();
    long most = before;
    std::string line;
    std::size_t n = 0;
    FILE* sink = std::fopen("/dev/null", "w");
    const double start = now();
    auto rows = engine.openRows(path, "btrieve", "DATA");
    rows->forEachRecord([&](const orvane::engine::Record& r) {
        line.clear();
        for (const auto& v : r.values) {
            orvane::engine::appendText(line, v);
            line += ',';
        }
        line += '\n';
        f.bytes += line.size();
        std::fwrite(line.data(), 1, line.size(), sink);
        // Each sample reads a file under /proc, too dear to do per record. A file of 10,000
        // records never reaches this step; the sample after the loop covers it.
        if (++n % 65536 == 0) most = std::max(most, currentRss());
        return true;
    });
    f.seconds = now() - start;
    std::fclose(sink);
    f.rssGrowth = std::max(most, currentRss()) - before;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path dir = fs::temp_directory_path() / "orvane-btrieve-bench";
    fs::create_directories(dir);
    gen::FileShape shape;
    shape.pageSize = 4096;
    shape.recordLength = 64;
    // The first two numbers of each key are the offset and length of the id and the name as fill
    // lays them out.
    shape.keys = {{0, 4, 0x0100, 1}, {4, 20, 0x0101, 0}};
    std::printf("\n== Btrieve export (5.x file, 64-byte records: two keys and the record) ==\n");
    std::printf("%12s %12s %14s %14s %12s\n", "records", "file MB", "export", "per record", "RSS growth");
    double firstPerRecord = 0, lastPerRecord = 0;
    for (long n : benchSizes(argc, argv)) {
        const std::string path = (dir / "DATA.DAT").string();
        gen::writeFixedFile(path, shape, static_cast<std::uint64_t>(n), fill);
        orvane::engine::Engine engine;
        exportOnce(engine, path);  // warm the page cache
        Figures best;
        // A start value above any real run, so the first run replaces it. The memory growth
        // reported is that of the fastest run, not the largest seen.
        best.seconds = 1e9;
        // Large files get fewer runs to keep the benchmark short.
        for (int i = 0; i < (n > 100000 ? 3 : 20); ++i) {
            Figures f = exportOnce(engine, path);
            if (f.seconds < best.seconds) best = f;
        }
        const double perRecord = best.seconds / static_cast<double>(n);
        // The first and last sizes run are the ones compared, so sizes belong on the command line
        // smallest first. With one size the ratio is 1.
        if (firstPerRecord == 0) firstPerRecord = perRecord;
        lastPerRecord = perRecord;
        std::printf("%12ld %12.1f %14s %14s %12s\n", n, static_cast<double>(fs::file_size(path)) / 1e6,
                    duration(best.seconds).c_str(), duration(perRecord).c_str(), megabytes(best.rssGrowth).c_str());
        fs::remove(path);
    }
    printGoal("per-record cost, largest vs smallest file", lastPerRecord / firstPerRecord, 1.25, "x");
    fs::remove_all(dir);
    return 0;
}
