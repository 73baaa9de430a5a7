// A writer killed at many points during appends (one by one and in groups)
// and updates leaves a table that Orvane and python3-dbfread open, with
// every completed write present.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include "engine/value_text.h"
#include "index_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

// Starts the writer, lets it complete about `writes` writes (and a little
// more), kills it, and returns the number of the last write it reported.
long runAndKill(const std::string& dir, const char* kind, const char* mode, int writes, int extraMicros)
{
    int out[2];
    if (::pipe(out) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(XBASE_CRASH_WRITER, XBASE_CRASH_WRITER, dir.c_str(), kind, mode, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    long last = 0;
    std::string pending;
    char buf[256];
    bool killed = false;
    while (true) {
        if (!killed && last >= writes) {
            ::usleep(static_cast<useconds_t>(extraMicros));
            ::kill(pid, SIGKILL);
            killed = true;
        }
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            last = std::stol(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return last;
}

} // namespace

TEST(XbaseCrash, KilledAppendsAndUpdatesLeaveAReadableTableWithEveryCompletedWrite)
{
    for (const char* kind : {"dBase III", "FoxPro 2.5"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        {
            auto o = openDir(dir.name(), kind);
            o.db->createTable("LOG", {{"ID", type::Long, 0, 0}, {"NAME", type::Text, 20, 0}, {"NOTE", type::Memo, 0, 0}});
        }
        long appended = 0;
        for (int round = 0; round < 12; ++round) {
            const char* modes[] = {"append", "group", "update"};
            const char* mode = modes[round % 3];
            long done = runAndKill(dir.name(), kind, mode, 1 + round * 3, round * 97);
            ASSERT_GE(done, 1);
            auto o = openDir(dir.name(), kind);
            auto rows = o.db->openRows("LOG");
            ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
            auto dump = dumpRows(*rows);
            if (round % 3 == 2) {
                // The first record holds the last completed update, or the one after it.
                ASSERT_FALSE(dump.empty());
                rows->moveFirst();
                std::string name = toText(rows->value(1));
                long n = std::stol(name.substr(5));
                EXPECT_GE(n, done);
                EXPECT_LE(n, done + 1);
                // A memo rewritten in its own blocks may already hold the text of the
                // update that was cut off.
                std::string note = toText(rows->value(2));
                long m = std::stol(note.substr(5, note.find(' ', 5) - 5));
                EXPECT_TRUE(m == n || m == n + 1) << name << " / " << note.substr(0, 12);
                EXPECT_LE(m, done + 1);
            } else {
                // Every record of this round up to the last reported one is there, complete.
                ASSERT_GE(static_cast<long>(dump.size()), appended + done);
                for (long i = 1; i <= done; ++i) {
                    const std::string& line = dump[static_cast<std::size_t>(appended + i - 1)];
                    std::string want = std::to_string(i) + "|name " + std::to_string(i) + "|note " + std::to_string(i) + " ";
                    EXPECT_EQ(line.substr(0, want.size()), want);
                }
                appended = static_cast<long>(dump.size());
            }
            if (havePython()) {
                JudgeTable t = dbfread((dir.path() / "LOG.dbf").string());
                ASSERT_EQ(t.error, "");
                // dbfread reads to the end of the file: it may also see whole records whose
                // count was not yet in the header, up to a group of five cut off in this or
                // an earlier round (later appends write over them).
                EXPECT_GE(t.records.size(), dump.size());
                EXPECT_LE(t.records.size(), dump.size() + 5);
            }
        }
    }
}

// The same writer on a table with two .ndx tags: after every kill the table
// opens either writable with every record's key in both tags, in order, or
// read-only with the rebuild message (the kill fell between a record and its
// index pages); never writable with a stale index.
TEST(XbaseCrash, KilledWritesLeaveConsistentIndexesOrTheRebuildMessage)
{
    TempDir dir;
    {
        auto o = openDir(dir.name(), "dBase III");
        o.db->createTable("LOG", {{"ID", type::Long, 0, 0}, {"NAME", type::Text, 20, 0}, {"NOTE", type::Memo, 0, 0}});
        o.db->addIndex("LOG", IndexDef{"BYID", {{"ID", false}}, false, false});
        o.db->addIndex("LOG", IndexDef{"BYNAME", {{"NAME", false}}, false, false});
    }
    int consistent = 0, rebuilt = 0;
    for (int round = 0; round < 24; ++round) {
        const char* modes[] = {"append", "group", "update"};
        // Every other round the writer rests between writes, so that kills land there too.
        if (round % 2) ::setenv("XBASE_WRITER_PAUSE", "3000", 1);
        else ::unsetenv("XBASE_WRITER_PAUSE");
        ASSERT_GE(runAndKill(dir.name(), "dBase III", modes[round % 3], 1 + round % 7, (round * 131) % 2000), 1);
        ::unsetenv("XBASE_WRITER_PAUSE");
        auto o = openDir(dir.name(), "dBase III");
        auto rows = o.db->openRows("LOG");
        if (rows->readOnly()) {
            EXPECT_NE(rows->readOnlyReason().find("rebuild them with orvane-cli reindex"), std::string::npos)
                << rows->readOnlyReason();
            rows.reset();
            o.db->rebuildIndexes("LOG");
            rows = o.db->openRows("LOG");
            ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
            ++rebuilt;
        } else {
            ++consistent;
        }
        std::vector<std::pair<double, long>> ids;
        std::vector<std::pair<std::string, long>> names;
        long n = 0;
        for (const auto& line : dumpRows(*rows)) {
            ++n;
            std::size_t bar = line.find('|'), bar2 = line.find('|', bar + 1);
            ids.emplace_back(std::stod(line.substr(0, bar)), n);
            std::string name = line.substr(bar + 1, bar2 - bar - 1);
            name.resize(20, ' ');
            names.emplace_back(name, n);
        }
        std::sort(ids.begin(), ids.end());
        std::sort(names.begin(), names.end());
        std::vector<std::string> byId, byName;
        for (const auto& [k, r] : ids) byId.push_back(std::to_string(static_cast<long>(k)) + "|" + std::to_string(r));
        for (const auto& [k, r] : names) byName.push_back(k + "|" + std::to_string(r));
        EXPECT_EQ(orvaneIndexLines((dir.path() / "byid.ndx").string()), byId) << round;
        EXPECT_EQ(orvaneIndexLines((dir.path() / "byname.ndx").string()), byName) << round;
    }
    std::cout << "[ crash ] " << consistent << " kills left consistent indexes, " << rebuilt
              << " the rebuild message\n";
}
