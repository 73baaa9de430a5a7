// What a writer that stopped in the middle of a change leaves behind: a hot
// journal is rolled back by the first open that can write, whatever it was
// opened for; where no open can write, the error says that the database
// needs recovery and how; a half-written copy says that it is incomplete.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/native/sqlite_connection.h"
#include "engine/value.h"
#include "native_test_support.h"

namespace orvane::engine::native::test {
namespace {

bool exists(const std::string& p) { return std::filesystem::exists(p); }

std::vector<std::string> userTables(Database& db)
{
    std::vector<std::string> names;
    for (const auto& t : db.tables())
        if (!t.system) names.push_back(t.name);
    return names;
}

// A database with table T of three records, and a hot journal beside it: a
// child process wrote a large change that spilled into the file and stopped
// before committing it.
void databaseWithHotJournal(const std::string& path)
{
    {
        auto db = newDatabase(path);
        db->createTable("T", {field("N", type::Long)});
        auto rows = db->openRows("T");
        for (int i = 1; i <= 3; ++i) {
            rows->addNew();
            rows->setValue(0, Value::integer(i));
            rows->update();
        }
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA cache_size=5; BEGIN; CREATE TABLE junk(x); "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                     "INSERT INTO junk SELECT randomblob(500) FROM n; DELETE FROM T;",
                     nullptr, nullptr, nullptr);
        ::_exit(0);  // no commit, no rollback, no close: as if killed
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(exists(path + "-journal"));
    ASSERT_GT(std::filesystem::file_size(path + "-journal"), 0u);
}

TEST(NativeRecovery, ReadOnlyOpenRollsBackAHotJournalWhenTheFileCanBeWritten)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    TempDir dir;
    std::string path = dir.path("killed.odb");
    databaseWithHotJournal(path);
    // What orvane-cli tables and schema do: a read-only open.
    auto db = openNative(path, false, true);
    EXPECT_EQ(userTables(*db), std::vector<std::string>{"T"});
    EXPECT_EQ(db->fields("T").size(), 1u);
    auto rows = db->openRows("T");
    int n = 0;
    rows->forEachRecord([&](const Record&) { return ++n, true; });
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(exists(path + "-journal") && std::filesystem::file_size(path + "-journal") > 0);
    EXPECT_EQ(shell(path, "PRAGMA integrity_check;"), "ok");
}

TEST(NativeRecovery, ADatabaseThatCannotBeWrittenSaysItNeedsRecoveryAndHow)
{
    TempDir dir;
    std::string path = dir.path("killed.odb");
    databaseWithHotJournal(path);
    ::chmod(path.c_str(), 0444);
    for (bool readOnly : {false, true}) {
        try {
            openNative(path, false, readOnly)->tables();
            ADD_FAILURE() << "opened without recovery";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::NeedsRecovery);
            EXPECT_NE(e.text().find("needs recovery"), std::string::npos) << e.text();
            EXPECT_NE(e.text().find("can be written"), std::string::npos) << e.text();
        }
    }
    EXPECT_TRUE(exists(path + "-journal"));
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(userTables(*openNative(path, false, true)), std::vector<std::string>{"T"});
}

// What the durability of a committed change rests on (docs/native.md): a
// rollback journal, deleted at commit, and a full sync at each commit.
TEST(NativeRecovery, ConnectionsUseARollbackJournalAndFullSyncs)
{
    TempDir dir;
    std::string path = dir.path("d.odb");
    newDatabase(path);
    ConnectOptions o;
    o.path = path;
    Connection c(o);
    Statement mode(c, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step({}));
    EXPECT_EQ(mode.columnText(0), "delete");
    Statement sync(c, "PRAGMA synchronous");
    ASSERT_TRUE(sync.step({}));
    EXPECT_EQ(sync.columnInt(0), 2);  // FULL
}

TEST(NativeRecovery, AHalfWrittenCopySaysItIsIncomplete)
{
    TempDir dir;
    std::string path = dir.path("copy.odb");
    // What a compact killed early leaves: pages not yet written, and its journal.
    {
        std::ofstream(path, std::ios::binary) << std::string(8192, '\0');
        std::ofstream(path + "-journal", std::ios::binary) << std::string(512, 'j');
    }
    Engine engine;
    try {
        engine.open(path, false, true, "");
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged);
        EXPECT_NE(e.text().find("incomplete"), std::string::npos) << e.text();
    }
}

} // namespace
} // namespace orvane::engine::native::test
