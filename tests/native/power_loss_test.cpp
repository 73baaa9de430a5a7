// Power cuts during commits of a native database, at every write SQLite
// makes and in three ways (the writes since the last sync lost, the last
// one torn at a sector boundary, their sectors kept or lost in any order),
// through a VFS that plays the disk: afterwards the database opens in
// Orvane (which rolls back what the cut left half done) and passes the
// integrity check (SQLite's own on every cut, the sqlite3 shell's on every
// tenth), and every insert that returned is there.
#include "engine/native/sqlite_connection.h"
#include "engine/value.h"
#include "engine/value_text.h"
#include "native_test_support.h"
#include "power_cut.h"
#include "power_cut_vfs.h"

namespace orvane::engine::native::test {
namespace {

using power_loss::PowerCut;
using power_loss::PowerCutVfs;

constexpr int inserts = 40;

struct Outcome {
    long writes = 0;
    int returned = 0;  // inserts whose commit returned
    int started = 0;
};

Outcome runUntilCut(const std::string& path, long cutAt, PowerCut::Mode mode, unsigned seed)
{
    Outcome out;
    PowerCut disk(cutAt, mode, seed);
    {
        PowerCutVfs vfs(disk);
        try {
            auto db = openNative(path);
            auto rows = db->openRows("T");
            for (int i = 1; i <= inserts; ++i) {
                ++out.started;
                rows->addNew();
                rows->setValue(0, Value::integer(i));
                rows->setValue(1, Value::text("row " + std::to_string(i)));
                rows->update();
                ++out.returned;
            }
        } catch (const Error&) {
            // The write that the cut refused, or what failed after it.
        }
    }
    out.writes = disk.writes();
    disk.settle();
    return out;
}

// "" when Orvane opens the database and reads rows 1, 2, ... whole; `count` gets their number.
std::string checkWithOrvane(const std::string& path, int& count)
{
    count = 0;
    try {
        auto db = openNative(path);
        std::string problem;
        db->openRows("T")->forEachRecord([&](const Record& r) {
            ++count;
            if (r.values[0] != Value::integer(count) || toText(r.values[1]) != "row " + std::to_string(count))
                problem = "row " + std::to_string(count) + " is not as written";
            return problem.empty();
        });
        return problem;
    } catch (const Error& e) {
        return e.text();
    }
}

TEST(NativePowerLoss, EveryCutLeavesADatabaseThatOpensWithEveryCommittedInsert)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    TempDir dir;
    std::string start = dir.path("start.odb"), work = dir.path("work.odb");
    {
        auto db = newDatabase(start);
        db->createTable("T", {field("N", type::Long), field("S", type::Text, 40)});
    }
    auto fresh = [&] {
        std::filesystem::remove(work + "-journal");
        std::filesystem::copy_file(start, work, std::filesystem::copy_options::overwrite_existing);
    };
    fresh();
    const long total = runUntilCut(work, -1, PowerCut::Mode::Drop, 0).writes;
    ASSERT_GT(total, 2 * inserts);
    int cuts = 0;
    for (auto mode : {PowerCut::Mode::Drop, PowerCut::Mode::Tear, PowerCut::Mode::Reorder}) {
        for (long at = 0; at < total; at += power_loss::cutStride) {
            fresh();
            Outcome o = runUntilCut(work, at, mode, static_cast<unsigned>(at) + 7);
            ++cuts;
            int count = 0;
            std::string problem = checkWithOrvane(work, count);
            ASSERT_EQ(problem, "") << "cut at write " << at << " of " << total << ", mode " << int(mode);
            ASSERT_GE(count, o.returned) << "a committed insert was lost: cut at write " << at << ", mode " << int(mode);
            ASSERT_LE(count, o.started);
            // SQLite's own check on every cut, and the sqlite3 shell's on every tenth.
            ConnectOptions opts;
            opts.path = work;
            opts.readOnly = true;
            Connection c(opts);
            Statement check(c, "PRAGMA integrity_check");
            ASSERT_TRUE(check.step({}));
            ASSERT_EQ(check.columnText(0), "ok") << "cut at write " << at << ", mode " << int(mode);
            if (cuts % 10 == 0) {
                ASSERT_EQ(shell(work, "PRAGMA integrity_check;"), "ok") << "cut at write " << at;
            }
        }
    }
    std::printf("power cuts: %d (%ld writes a run, three ways)\n", cuts, total);
}

} // namespace
} // namespace orvane::engine::native::test
