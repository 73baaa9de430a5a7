// Power cuts during appends and updates of a table with a memo field, at
// every write of a run and in three ways (the writes since the last sync
// lost, the last one torn at a sector boundary, their sectors kept or lost
// in any order): afterwards the table opens in Orvane, writable, every
// record it shows holds what was written to it (the old or the new values of
// an update), every change that a later sync made durable is there, and
// python3-dbfread reads the table too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/error.h"
#include "engine/value_text.h"
#include "power_cut.h"

#include "xbase_test_support.h"

using namespace xbase_test;
using power_loss::PowerCut;
using power_loss::PowerCutHappened;

namespace {

constexpr int baseline = 3;   // records written before the power is at risk
constexpr int appends = 75;   // records appended while it is, and every
constexpr int updateEvery = 4;  // fourth time an earlier record is updated

std::string noteOf(int i) { return "note " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i * 37 % 700), 'x'); }

std::string updatedNoteOf(int i) { return "changed " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 53 % 900), 'y'); }
int updatedRecordFor(int i) { return i - 2; }

void update(RowSet& rows, int k)
{
    rows.setBookmark(std::to_string(k));
    rows.edit();
    rows.setValue(1, Value::text("upd " + std::to_string(k)));
    rows.setValue(2, Value::text(updatedNoteOf(k)));
    rows.update();
}

void append(RowSet& rows, int i)
{
    rows.addNew();
    rows.setValue(0, Value::integer(i));
    rows.setValue(1, Value::text("name " + std::to_string(i)));
    rows.setValue(2, Value::text(noteOf(i)));
    rows.update();
}

struct Outcome {
    long writes = 0;    // writes the run made (or made before the cut)
    int durable = 0;    // appends that returned (so are on disk)
    int started = 0;    // appends begun
    std::vector<int> updatesDurable, updatesStarted;  // records
};

// Appends to the table in `dir` on a disk that loses power at write `cutAt`.
Outcome runUntilCut(const fs::path& dir, long cutAt, PowerCut::Mode mode, unsigned seed)
{
    Outcome out;
    out.durable = out.started = baseline;
    PowerCut disk(cutAt, mode, seed);
    std::string dbf = (dir / "log.dbf").string(), dbt = (dir / "log.dbt").string();
    std::vector<long> syncsWhenDone;
    std::vector<std::pair<int, std::pair<long, long>>> updatesDone;  // record, syncs of the files then
    try {
        auto o = openDir(dir.string() + "/");
        auto rows = o.db->openRows("LOG");
        for (int i = baseline + 1; i <= baseline + appends; ++i) {
            ++out.started;
            append(*rows, i);
            syncsWhenDone.push_back(disk.syncs(dbf));
            if (i % updateEvery == 0) {
                out.updatesStarted.push_back(updatedRecordFor(i));
                update(*rows, updatedRecordFor(i));
                updatesDone.push_back({updatedRecordFor(i), {disk.syncs(dbf), disk.syncs(dbt)}});
            }
        }
    } catch (const PowerCutHappened&) {
    }
    // With SyncWrites=1 (the default) a change is on disk when it returns.
    out.durable += static_cast<int>(syncsWhenDone.size());
    for (const auto& u : updatesDone) out.updatesDurable.push_back(u.first);
    out.writes = disk.writes();
    disk.settle();
    return out;
}

// What Orvane reads back: "" when every shown record is whole and they run
// 1, 2, 3, ..., else what is wrong. `count` gets the number of records.
std::string checkWithOrvane(const fs::path& dir, const Outcome& o, int& count)
{
    count = 0;
    auto among = [](const std::vector<int>& v, int k) { return std::find(v.begin(), v.end(), k) != v.end(); };
    try {
        auto rows = openDir(dir.string() + "/").db->openRows("LOG");
        if (rows->readOnly()) return rows->readOnlyReason();
        std::string problem;
        rows->forEachRecord([&](const Record& r) {
            int k = ++count;
            std::string name = toText(r.values[1]), note = toText(r.values[2]);
            bool old = name == "name " + std::to_string(k), changed = name == "upd " + std::to_string(k);
            bool oldNote = note == noteOf(k), changedNote = note == updatedNoteOf(k);
            bool updated = among(o.updatesStarted, k), durable = among(o.updatesDurable, k);
            if (r.values[0] != Value::integer(k) || !(old || (updated && changed)) ||
                !(oldNote || (updated && changedNote)))
                problem = "record " + std::to_string(k) + " is not as written: " + name + " / " + note.substr(0, 20);
            else if (durable && !(changed && changedNote))
                problem = "the durable update of record " + std::to_string(k) + " was lost";
            return problem.empty();
        });
        return problem;
    } catch (const Error& e) {
        return e.text();
    }
}

} // namespace

TEST(XbasePowerLoss, EveryCutLeavesATableBothReadersOpenWithEveryDurableAppend)
{
    TempDir dir;
    fs::path start = dir.path() / "start";
    fs::create_directory(start);
    {
        auto o = openDir(start.string() + "/");
        o.db->createTable("log", {{"N", type::Integer, 0, 0}, {"NAME", type::Text, 20, 0}, {"NOTE", type::Memo, 0, 0}});
        auto rows = o.db->openRows("LOG");
        for (int i = 1; i <= baseline; ++i) append(*rows, i);
    }
    auto fresh = [&](const fs::path& to) {
        fs::remove_all(to);
        fs::copy(start, to);
    };
    fs::path work = dir.path() / "work", judged = dir.path() / "judged";
    fs::create_directory(judged);
    fresh(work);
    const long total = runUntilCut(work, -1, PowerCut::Mode::Drop, 0).writes;
    ASSERT_GT(total, 3 * appends);

    struct Judged {
        std::string file;
        int durable;
    };
    std::vector<Judged> forDbfread;
    int cuts = 0;
    for (auto mode : {PowerCut::Mode::Drop, PowerCut::Mode::Tear, PowerCut::Mode::Reorder}) {
        for (long at = 0; at < total; at += power_loss::cutStride) {
            fresh(work);
            Outcome o = runUntilCut(work, at, mode, static_cast<unsigned>(at) + 1);
            ++cuts;
            int count = 0;
            std::string problem = checkWithOrvane(work, o, count);
            ASSERT_EQ(problem, "") << "cut at write " << at << " of " << total << ", mode " << int(mode);
            ASSERT_GE(count, o.durable) << "a durable append was lost: cut at write " << at << ", mode " << int(mode);
            ASSERT_LE(count, o.started);
            std::string name = "cut" + std::to_string(cuts);
            fs::copy_file(work / "log.dbf", judged / (name + ".dbf"));
            fs::copy_file(work / "log.dbt", judged / (name + ".dbt"));
            forDbfread.push_back({(judged / (name + ".dbf")).string(), o.durable});
        }
    }
    std::printf("power cuts: %d (%ld writes a run, three ways)\n", cuts, total);

    if (!havePython()) GTEST_SKIP() << "python3-dbfread is not installed";
    std::string command = "/usr/bin/python3 " + shellQuote(judge("dbf_open_all.py"));
    for (const auto& j : forDbfread) command += " " + shellQuote(j.file);
    std::istringstream lines(run(command));
    std::string line;
    for (const auto& j : forDbfread) {
        ASSERT_TRUE(std::getline(lines, line)) << "dbfread stopped before " << j.file;
        ASSERT_EQ(line.rfind("ok ", 0), 0u) << j.file << ": " << line;
        EXPECT_GE(std::stoi(line.substr(3)), j.durable) << j.file;
    }
}
