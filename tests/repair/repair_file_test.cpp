// What repair does with the file itself: a sound file is not touched, a file
// it cannot repair or a repair that stops halfway leaves the original byte
// for byte as it was, and refusals carry their error numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/error.h"
#include "engine/native/repair.h"
#include "engine/open_files.h"
#include "sample_database.h"

namespace {

namespace fs = std::filesystem;
using namespace repair_test;
using orvane::engine::Error;
using orvane::engine::ErrorCode;
using orvane::engine::OpenFileClaim;
using orvane::engine::Settings;
using orvane::engine::native::repairDatabase;
namespace detail = orvane::engine::native::detail;

ErrorCode repairFails(const fs::path& file)
{
    try {
        repairDatabase(file.string(), Settings{});
    } catch (const Error& e) {
        EXPECT_FALSE(e.text().empty());
        return e.code();
    }
    return ErrorCode::None;
}

std::size_t filesIn(const fs::path& dir)
{
    return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

struct DamagedSample {
    DamagedSample()
    {
        buildSample(file);
        auto root = column(file, "SELECT rootpage FROM sqlite_master WHERE name = 'Orders'").at(0);
        overwritePage(file, std::uint32_t(std::stoul(root)), 4096, 3);
        bytes = readBytes(file);
    }
    TempDir dir;
    fs::path file = dir.path / "sample.db";
    std::vector<std::uint8_t> bytes;
};

TEST(RepairFile, SoundFileIsLeftUntouched)
{
    TempDir dir;
    fs::path file = dir.path / "sound.db";
    buildSample(file);
    auto bytes = readBytes(file);
    struct stat before{};
    ::stat(file.c_str(), &before);
    double last = -1;
    auto report = repairDatabase(file.string(), Settings{}, [&](double share) { last = share; });
    struct stat after{};
    ::stat(file.c_str(), &after);
    EXPECT_FALSE(report.rebuilt);
    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(last, 1.0);
    EXPECT_EQ(filesIn(dir.path), 1u);
}

TEST(RepairFile, UnreadableFilesFailAndStayAsTheyWere)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"not a database", [](const fs::path& f) { std::ofstream(f) << std::string(9000, 'x'); }},
        {"first page destroyed",
         [](const fs::path& f) {
             buildSample(f);
             overwritePage(f, 1, 4096, 12);
         }},
        {"list of tables destroyed",
         [](const fs::path& f) {
             buildSample(f);
             std::fstream s(f, std::ios::in | std::ios::out | std::ios::binary);
             s.seekp(100);
             s.write(std::string(3996, '\x7f').data(), 3996);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path file = dir.path / "bad.db";
        c.make(file);
        auto bytes = readBytes(file);
        EXPECT_EQ(repairFails(file), ErrorCode::DatabaseDamaged);
        EXPECT_EQ(readBytes(file), bytes);
        EXPECT_EQ(filesIn(dir.path), 1u);
    }
}

TEST(RepairFile, InterruptedRepairLeavesTheOriginal)
{
    DamagedSample s;
    detail::setRepairStepHook([](std::string_view step) {
        if (step == "rebuilt") throw std::runtime_error("power cut");
    });
    EXPECT_THROW(repairDatabase(s.file.string(), Settings{}), std::runtime_error);
    detail::setRepairStepHook({});
    EXPECT_EQ(readBytes(s.file), s.bytes);
    EXPECT_EQ(filesIn(s.dir.path), 1u) << "the half-made copy was left behind";
    // And a repair that is not interrupted then works.
    EXPECT_TRUE(repairDatabase(s.file.string(), Settings{}).rebuilt);
    EXPECT_EQ(shellIntegrityCheck(s.file), "ok");
}

TEST(RepairFile, RemovesWhatAKilledRepairLeftButNotTheCopyOfOneStillRunning)
{
    DamagedSample s;
    pid_t pid = ::fork();
    if (pid == 0) {
        detail::setRepairStepHook([](std::string_view step) {
            if (step == "rebuilt") ::_exit(9);  // killed with its new copy written
        });
        repairDatabase(s.file.string(), Settings{});
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    ASSERT_GT(filesIn(s.dir.path), 1u) << "the killed repair left nothing to clean up";
    EXPECT_EQ(readBytes(s.file), s.bytes);

    // The copy of a repair that is still running: it holds its lock.
    fs::path running = s.dir.path / ".sample.db.repair-Runnin";
    std::ofstream(running) << "in progress";
    int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    EXPECT_TRUE(repairDatabase(s.file.string(), Settings{}).rebuilt);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(s.dir.path)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".sample.db.repair-Runnin", "sample.db"}));
    ::close(held);
}

TEST(RepairFile, RefusalsCarryTheirNumbers)
{
    DamagedSample s;
    {
        OpenFileClaim claim(s.file.string());
        EXPECT_EQ(repairFails(s.file), ErrorCode::FileInUse);
    }
    fs::permissions(s.file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(repairFails(s.file), ErrorCode::ReadOnly);
    fs::permissions(s.file, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(readBytes(s.file), s.bytes);

    EXPECT_EQ(repairFails(s.dir.path / "missing.db"), ErrorCode::FileNotFound);
    EXPECT_EQ(repairFails(s.dir.path), ErrorCode::IsDirectory);
}

TEST(RepairFile, KeepsPermissionsAndReportsProgress)
{
    DamagedSample s;
    fs::permissions(s.file, fs::perms(0640));
    double last = -1;
    bool rising = true;
    auto report = repairDatabase(s.file.string(), Settings{}, [&](double share) {
        rising = rising && share >= last;
        last = share;
    });
    EXPECT_TRUE(report.rebuilt);
    EXPECT_TRUE(rising);
    EXPECT_EQ(last, 1.0);
    EXPECT_EQ(fs::status(s.file).permissions(), fs::perms(0640));
    EXPECT_EQ(filesIn(s.dir.path), 1u);
}

// Rows that break their table's constraints (here a CHECK the file was
// written around) are kept in a side table rather than dropped.
TEST(RepairFile, RowsBreakingConstraintsAreKeptAside)
{
    TempDir dir;
    fs::path file = dir.path / "check.db";
    {
        // One shell run, so that the pragma holds for the insert.
        std::string sql = "CREATE TABLE Checked (n INTEGER CHECK (n > 0)); PRAGMA ignore_check_constraints = 1; "
                          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
                          "INSERT INTO Checked SELECT CASE WHEN i % 1000 = 0 THEN -i ELSE i END FROM c";
        std::string command = "/usr/bin/sqlite3 '" + file.string() + "' \"" + sql + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    auto leaves = column(file, "SELECT pageno FROM dbstat WHERE name = 'Checked' AND pagetype = 'internal'");
    ASSERT_FALSE(leaves.empty());
    overwritePage(file, std::uint32_t(std::stoul(leaves.at(0))), 4096, 13);
    auto report = repairDatabase(file.string(), Settings{});
    EXPECT_EQ(shellIntegrityCheck(file), "ok");
    EXPECT_EQ(column(file, "SELECT count(*) FROM Checked").at(0), "2997");
    EXPECT_EQ(column(file, "SELECT group_concat(n) FROM Checked_RepairConflicts").at(0), "-1000,-2000,-3000");
    ASSERT_FALSE(report.notices.empty());
    EXPECT_NE(report.notices.front().find("Checked_RepairConflicts"), std::string::npos);
}

} // namespace
