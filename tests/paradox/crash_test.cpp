// A writer killed at many points: afterwards the table opens sound in
// Orvane with every completed write, pxlib reads it, and after the next
// write its .PX describes it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "paradox_test_support.h"
#include "pxlib_judge.h"

namespace paradox_test {
namespace {

// Runs the writer for `ms` milliseconds, then kills it; returns its lines.
std::vector<std::string> runAndKill(const std::string& dir, const std::string& table, long first, int ms, bool movesOnly)
{
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(PX_CRASH_WRITER, PX_CRASH_WRITER, dir.c_str(), table.c_str(), std::to_string(first).c_str(),
                movesOnly ? "moves" : nullptr, nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(pid, SIGKILL);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (true) {
        auto nl = text.find('\n', at);
        if (nl == std::string::npos) break;  // a line cut short is no completed write
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// pxlib reads the secondary index on Name (T.X02) as the keyed table it is:
// its entries, as (name, id) pairs.
std::vector<std::pair<std::string, std::string>> judgedNameIndex(const TempDir& d)
{
    auto x = readBytes(d.path() / "T.X02");
    EXPECT_GT(x.size(), 4u);
    if (x.size() <= 4) return {};
    x[4] = 0;  // pxlib reads a table, which it is laid out as
    TempDir copy;
    writeBytes(copy.path() / "X.DB", x);
    JudgedTable j = judgeTable((copy.path() / "X.DB").string(), {}, 437);
    EXPECT_TRUE(j.error.empty()) << "pxlib cannot read the secondary index: " << j.error;
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : j.records) out.emplace_back(r.at(0), r.at(1));
    return out;
}

void crashRounds(bool keyed, bool movesOnly = false, bool indexed = false)
{
    TempDir d;
    {
        auto o = openDir(d.name());
        o.db->createTable("T", {{"Id", type::Double, 8, 0}, {"Name", type::Text, 30, 0}});
        if (keyed) o.db->addIndex("T", IndexDef{"PrimaryKey", {{"Id", false}}, true, true});
        if (indexed) o.db->addIndex("T", IndexDef{"Name", {{"Name", false}}, false, false});
    }
    std::map<long, std::string> expected;  // key -> name of every completed write
    std::mt19937 rng(keyed ? 5 : 6);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const long first = 100000L * (round + 1);
        // The write after the last line printed may have been made, too: the
        // record of that line may be gone (a delete completed unreported).
        long pending = -1;
        for (const auto& line : runAndKill(d.name(), "T", first, 20 + static_cast<int>(rng() % 150), movesOnly)) {
            const long key = std::stol(line.substr(2));
            if (line[0] == 'A') expected[key] = "new " + std::to_string(key);
            if (line[0] == 'U') expected[key] = "changed " + std::to_string(key);
            if (line[0] == 'D') expected.erase(key);
            long now = key;
            if (line[0] == 'K') {
                // The record keeps its name under its new key.
                now = std::stol(line.substr(line.rfind(' ') + 1));
                const std::string name = expected[key];
                expected.erase(key);
                expected[now] = name;
            }
            pending = line[0] == 'D' ? -1 : now;
        }
        auto o = openDir(d.name());
        auto rows = o.db->openRows("T");
        EXPECT_EQ(rows->readOnlyReason(), "");
        std::map<long, std::string> found;
        rows->forEachRecord([&](const Record& r) {
            found[static_cast<long>(r.values[0].asDouble())] = r.values[1].isNull() ? "" : r.values[1].asText();
            return true;
        });
        // Every completed write is there; a write cut short may be there too.
        for (const auto& [key, name] : expected) {
            auto it = found.find(key);
            if (it == found.end()) {
                // A write cut short may have deleted it, or moved it to its new key;
                // the writer that only moves records deletes none.
                const bool moved = found.count(key + 50000) != 0;
                if (key != pending || (movesOnly && !moved)) ADD_FAILURE() << "record " << key << " is missing";
                continue;
            }
            if (it->second != name && it->second.rfind("changed ", 0) != 0 && it->second.rfind("new ", 0) != 0)
                ADD_FAILURE() << "record " << key << " reads " << it->second;
        }
        EXPECT_LE(found.size(), expected.size() + 1);
        JudgedTable j = judgeTable((d.path() / "T.DB").string(), {}, 437);
        EXPECT_TRUE(j.error.empty()) << j.error;
        // A write cut short may leave the header's count behind its blocks by
        // its own record (Orvane counts from the blocks and mends the count
        // before its next write), never by more: also not a key move, an
        // insert and then a delete.
        EXPECT_GE(j.records.size() + 1, expected.size());
        EXPECT_LE(j.records.size(), found.size());
        // Killed between the table and its index, the index is behind, never half written.
        if (indexed) judgedNameIndex(d);
        // The table as it now is becomes what is expected.
        expected = found;
    }
    if (keyed) {
        // The next write brings the .PX up to date with the blocks.
        auto o = openDir(d.name());
        auto rows = o.db->openRows("T");
        rows->addNew();
        rows->setValue(0, Value::real(1));
        rows->update();
        JudgedTable j = judgeTable((d.path() / "T.DB").string(), {}, 437, (d.path() / "T.PX").string());
        EXPECT_TRUE(j.indexError.empty()) << j.indexError;
        EXPECT_EQ(j.records.size(), expected.size() + 1);
        if (indexed) {
            // ... and so does the secondary index: one entry per record, in name order.
            expected[1] = "";
            std::vector<std::pair<std::string, std::string>> want;
            for (const auto& [key, name] : expected) want.emplace_back(name.empty() ? "NULL" : name, std::to_string(key));
            std::sort(want.begin(), want.end());
            EXPECT_EQ(judgedNameIndex(d), want);
        }
    }
}

TEST(ParadoxCrash, KilledWriterOfAnUnkeyedTable) { crashRounds(false); }
TEST(ParadoxCrash, KilledWriterOfAKeyedTable) { crashRounds(true); }
// Updates that change the key move the record: killed inside one, the
// table still holds it under its old key or its new one.
TEST(ParadoxCrash, KilledWriterMovingKeysOfAKeyedTable) { crashRounds(true, true); }
// With a secondary index, written after each change of the table.
TEST(ParadoxCrash, KilledWriterOfAKeyedTableWithASecondaryIndex) { crashRounds(true, false, true); }

} // namespace
} // namespace paradox_test
