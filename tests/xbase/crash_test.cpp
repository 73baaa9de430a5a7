// A writer killed at many points during appends (one by one and in groups)
// and updates leaves a table that Orvane and python3-dbfread open, with
// every completed write present; on a table with two tags, in each index
// format, the table opens with every key in place or read-only with the
// rebuild message, never writable with a stale index.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>

#include "engine/value_text.h"
#include "engine/xbase/index/index_file.h"
#include "index_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

struct Killed {
    long done = 0;         // the number of the last write the writer reported
    std::string diedAt;    // the file the writer was about to change when it killed itself
    bool byKill = false;   // it ended by SIGKILL (not by an error of its own)
};

// Starts the writer (with `writerKill`, "die:N" or "stop:N", or none) and
// kills it once it has reported `writes` writes and `extraMicros` more have
// passed, unless it has killed itself before.
Killed runAndKill(const std::string& dir, const char* kind, const char* mode, long writes, int extraMicros,
                  const std::string& writerKill = {})
{
    Killed k;
    int out[2];
    if (::pipe(out) != 0) return k;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        if (writerKill.empty())
            ::execl(XBASE_CRASH_WRITER, XBASE_CRASH_WRITER, dir.c_str(), kind, mode, static_cast<char*>(nullptr));
        else
            ::execl(XBASE_CRASH_WRITER, XBASE_CRASH_WRITER, dir.c_str(), kind, mode, writerKill.c_str(),
                    static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string pending;
    char buf[256];
    bool killed = false;
    while (true) {
        if (!killed && k.done >= writes) {
            ::usleep(static_cast<useconds_t>(extraMicros));
            ::kill(pid, SIGKILL);
            killed = true;
        }
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.rfind("K ", 0) == 0) k.diedAt = line.substr(2);
            else k.done = std::stol(line);
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    k.byKill = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return k;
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
            long done = runAndKill(dir.name(), kind, mode, 1 + round * 3, round * 97).done;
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


namespace {

namespace ix = orvane::engine::xbase::index;

// How a tag's keys are judged besides Orvane's own reader: by XBase::Index
// (of a compact .idx through compact_idx_dump.pl), or only the order of its
// records where XBase::Index cannot decode the keys (dBase IV's BCD numbers).
enum class Judge { PerlIndex, PerlCompactIdx, PerlRecordOrder };

// One tag of a case: its file, its key (ID or NAME) and how it is read.
struct CrashTag {
    std::string file;        // in the table's directory
    std::string tag;         // the tag of a multi-tag file; empty in a one-key file
    bool byId = false;       // the key is ID, else NAME
    int digits = 0;          // ID keys stored as text of this many digits (.ntx), else as numbers
    ix::KeyType readAs = ix::KeyType::Character;  // what the FoxPro files, which do not say, hold
    Judge judge = Judge::PerlIndex;
    std::string perlType;    // C or N when XBase::Index must be told
};

struct IndexCase {
    const char* name;
    const char* kind;
    std::function<void(Database&, const fs::path&)> makeIndexes;
    std::vector<CrashTag> tags;
};

void writeText(const fs::path& p, const std::string& s) { writeBytes(p, {s.begin(), s.end()}); }

ix::TagContent emptyTag(const char* name, const char* expression, ix::KeyType type, int length)
{
    return {ix::TagInfo{name, expression, "", type, length, 0, false, false, false, ""}, {}};
}

void addTwoTags(Database& db, const fs::path&)
{
    db.addIndex("LOG", IndexDef{"BYID", {{"ID", false}}, false, false});
    db.addIndex("LOG", IndexDef{"BYNAME", {{"NAME", false}}, false, false});
}

const IndexCase indexCases[] = {
    {"NdxFiles", "dBase III", addTwoTags,
     {{"byid.ndx", "", true, 0, ix::KeyType::Character, Judge::PerlIndex, ""},
      {"byname.ndx", "", false, 0, ix::KeyType::Character, Judge::PerlIndex, ""}}},
    {"ProductionMdx", "dBase IV", addTwoTags,
     {{"LOG.mdx", "BYID", true, 0, ix::KeyType::Character, Judge::PerlRecordOrder, ""},
      {"LOG.mdx", "BYNAME", false, 0, ix::KeyType::Character, Judge::PerlIndex, "C"}}},
    {"StructuralCdx", "FoxPro 2.5", addTwoTags,
     {{"LOG.cdx", "BYID", true, 0, ix::KeyType::Numeric, Judge::PerlIndex, "N"},
      {"LOG.cdx", "BYNAME", false, 0, ix::KeyType::Character, Judge::PerlIndex, "C"}}},
    {"NtxFilesInTheInf", "dBase III",
     [](Database&, const fs::path& d) {
         ix::writeNtx((d / "byid.ntx").string(), emptyTag("BYID", "ID", ix::KeyType::Numeric, 11));
         ix::writeNtx((d / "byname.ntx").string(), emptyTag("BYNAME", "NAME", ix::KeyType::Character, 20));
         writeText(d / "LOG.inf", "NTX1=BYID.NTX\r\nNTX2=BYNAME.NTX\r\n");
     },
     {{"byid.ntx", "", true, 11, ix::KeyType::Character, Judge::PerlIndex, "C"},
      {"byname.ntx", "", false, 0, ix::KeyType::Character, Judge::PerlIndex, "C"}}},
    {"CompactAndPlainIdx", "FoxPro 2.5",
     [](Database&, const fs::path& d) {
         // The compact one named as the table, the plain one listed in the .inf.
         ix::writeIdx((d / "LOG.idx").string(), emptyTag("LOG", "ID", ix::KeyType::Numeric, 8), true);
         ix::writeIdx((d / "byname.idx").string(), emptyTag("BYNAME", "NAME", ix::KeyType::Character, 20), false);
         writeText(d / "LOG.inf", "IDX1=BYNAME.IDX\r\n");
     },
     {{"LOG.idx", "", true, 0, ix::KeyType::Numeric, Judge::PerlCompactIdx, "N"},
      {"byname.idx", "", false, 0, ix::KeyType::Character, Judge::PerlIndex, "C"}}},
};

// "key|record" lines without the blanks that pad character keys.
std::vector<std::string> unpadded(std::vector<std::string> lines)
{
    for (auto& l : lines) {
        std::size_t bar = l.rfind('|');
        std::size_t end = l.find_last_not_of(' ', bar == 0 ? 0 : bar - 1);
        l = (end == std::string::npos || end >= bar ? std::string{} : l.substr(0, end + 1)) + l.substr(bar);
    }
    return lines;
}

// The tag's lines as the records say they must be: every record's key once,
// in key order, equal keys in record order.
std::vector<std::string> expectedLines(const CrashTag& t, const std::vector<std::string>& dump)
{
    std::vector<std::pair<double, long>> numbers;
    std::vector<std::pair<std::string, long>> texts;
    long n = 0;
    for (const auto& line : dump) {
        ++n;
        std::size_t bar = line.find('|'), bar2 = line.find('|', bar + 1);
        long id = std::stol(line.substr(0, bar));
        if (!t.byId) texts.emplace_back(line.substr(bar + 1, bar2 - bar - 1), n);
        else if (t.digits == 0) numbers.emplace_back(static_cast<double>(id), n);
        else {
            std::string digits = std::to_string(id);
            texts.emplace_back(std::string(static_cast<std::size_t>(t.digits) - digits.size(), '0') + digits, n);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> out;
    char buf[40];
    for (const auto& [k, r] : numbers) {
        std::snprintf(buf, sizeof buf, "%.15g", k);
        out.push_back(std::string(buf) + "|" + std::to_string(r));
    }
    for (const auto& [k, r] : texts) out.push_back(k + "|" + std::to_string(r));
    return out;
}

std::vector<std::string> recordsOf(std::vector<std::string> lines)
{
    for (auto& l : lines) l = l.substr(l.rfind('|') + 1);
    return lines;
}

// What XBase::Index reads, in the form of expectedLines (or of recordsOf).
std::vector<std::string> judgedLines(const CrashTag& t, const std::string& path)
{
    switch (t.judge) {
    case Judge::PerlIndex: return unpadded(perlIndexLines(path, t.tag.empty() ? "-" : t.tag, t.perlType));
    case Judge::PerlCompactIdx: return unpadded(perlCompactIdxLines(path, t.perlType));
    case Judge::PerlRecordOrder: return recordsOf(perlIndexLines(path, t.tag, t.perlType));
    }
    return {};
}

// Where a kill fell: by the file the writer was about to change.
std::string killPlace(const Killed& k, bool fromOutside)
{
    if (fromOutside) return "at a moment";
    if (k.diedAt.empty()) return "between writes";
    std::string ext = k.diedAt.substr(k.diedAt.rfind('.') + 1);
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "ndx" || ext == "mdx" || ext == "cdx" || ext == "ntx" || ext == "idx") return "in index pages";
    if (ext == "index-pending") return "at the marker";
    return "in the table";
}

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class XbaseCrashIndexes : public ::testing::TestWithParam<IndexCase> {};

} // namespace

// A writer killed at many points during appends and updates of a table with
// two tags: after every kill the table opens either writable with every
// record's key in both tags, in order, with its record number, or read-only
// with the rebuild message; never writable with a stale index. Half the
// kills are the writer's own at its Nth write or flush (of any file, or of
// the index files), so they fall at exact points inside a change whatever
// the machine's load; the others come from outside, between two writes or
// at a random moment.
TEST_P(XbaseCrashIndexes, KilledWritesLeaveConsistentIndexesOrTheRebuildMessage)
{
    const IndexCase& c = GetParam();
    TempDir dir;
    {
        auto o = openDir(dir.name(), c.kind);
        o.db->createTable("LOG", {{"ID", type::Long, 0, 0}, {"NAME", type::Text, 20, 0}, {"NOTE", type::Memo, 0, 0}});
        c.makeIndexes(*o.db, dir.path());
    }
    std::mt19937 rng(16);
    std::map<std::string, int> places;
    int consistent = 0, rebuilt = 0;
    std::size_t records = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const char* modes[] = {"append", "group", "update"};
        const char* mode = modes[round % 3];
        const long step = round % 3 == 1 ? 5 : 1;  // a group reports five writes at once
        const long writes = step * (1 + static_cast<long>(rng() % 4));
        Killed k;
        const int style = round % 4;
        if (style == 0) k = runAndKill(dir.name(), c.kind, mode, 40, 0, "die:" + std::to_string(1 + rng() % 150));
        else if (style == 1) k = runAndKill(dir.name(), c.kind, mode, 40, 0, "index-die:" + std::to_string(1 + rng() % 30));
        else if (style == 2) k = runAndKill(dir.name(), c.kind, mode, writes, 0, "stop:" + std::to_string(writes));
        else k = runAndKill(dir.name(), c.kind, mode, writes, static_cast<int>(rng() % 3000));
        ASSERT_TRUE(k.byKill) << "the writer stopped by itself (its error is above)";
        const std::string place = killPlace(k, style == 3 || (style < 2 && k.diedAt.empty()));
        ++places[place];

        auto o = openDir(dir.name(), c.kind);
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
        const auto dump = dumpRows(*rows);
        // Every reported write is there, and at most a group more.
        if (std::string(mode) == "update") {
            if (k.done > 0) {
                long n = std::stol(toText((rows->moveFirst(), rows->value(1))).substr(5));
                EXPECT_GE(n, k.done);
                EXPECT_LE(n, k.done + 1);
            }
        } else {
            EXPECT_GE(dump.size(), records + static_cast<std::size_t>(k.done));
            EXPECT_LE(dump.size(), records + static_cast<std::size_t>(k.done) + 5);
            records = dump.size();
        }
        for (const CrashTag& t : c.tags) {
            SCOPED_TRACE(t.file + " " + t.tag);
            const std::string path = (dir.path() / t.file).string();
            const auto expected = expectedLines(t, dump);
            EXPECT_EQ(unpadded(orvaneIndexLines(path, t.tag, t.readAs)), expected);
            if (havePerlXBase()) {
                EXPECT_EQ(judgedLines(t, path), t.judge == Judge::PerlRecordOrder ? recordsOf(expected) : expected);
            }
        }
    }
    std::cout << "[ crash ] " << c.name << ": kills";
    for (const auto& [place, n] : places) std::cout << " " << n << " " << place << ";";
    std::cout << " " << consistent << " left consistent indexes, " << rebuilt << " the rebuild message\n";
    // Kills counted in index writes reach into them; kills between writes leave nothing to rebuild.
    EXPECT_GT(places["in index pages"], 0);
    EXPECT_GT(consistent, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryIndexFormat, XbaseCrashIndexes, ::testing::ValuesIn(indexCases),
                         [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });
