// A writer killed at many points during appends (one by one and in groups)
// and updates leaves a table that Orvane and python3-dbfread open, with
// every completed write present.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/value_text.h"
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
