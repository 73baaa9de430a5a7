// Repair through the engine keeps the file as it was beside it before
// rebuilding it (never over an earlier copy), keeps nothing when there was
// nothing to rebuild or the repair failed, and reports its progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/native/repair.h"
#include "sample_database.h"

namespace {

namespace fs = std::filesystem;
using namespace repair_test;
using orvane::engine::Engine;
using orvane::engine::RepairSummary;
namespace detail = orvane::engine::native::detail;

std::vector<fs::path> filesIn(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

void damageOrders(const fs::path& file)
{
    overwritePage(file, std::uint32_t(std::stoul(column(file, "SELECT rootpage FROM sqlite_master WHERE name = 'Orders'").at(0))),
                  4096, 3);
}

TEST(RepairOriginal, DamagedFileIsKeptBesideItNeverOverAnEarlierCopy)
{
    TempDir dir;
    const fs::path file = dir.path / "shop.db";
    buildSample(file);
    damageOrders(file);
    const auto damaged = readBytes(file);

    Engine engine;
    std::vector<std::pair<std::string, double>> reports;
    RepairSummary s = engine.repair(file.string(), [&](std::string_view phase, double f) {
        reports.emplace_back(std::string(phase), f);
    });
    ASSERT_TRUE(s.rebuilt);
    EXPECT_EQ(s.originalKeptAs, (dir.path / "shop.before-repair.db").string());
    EXPECT_EQ(readBytes(s.originalKeptAs), damaged);
    EXPECT_NE(readBytes(file), damaged);
    EXPECT_EQ(shellIntegrityCheck(file), "ok");
    EXPECT_NE(orvane::engine::repairReport(s).find("kept as '" + s.originalKeptAs + "'"), std::string::npos)
        << orvane::engine::repairReport(s);

    // Progress: the repair's own phase with a growing share, ending at 1.
    ASSERT_FALSE(reports.empty());
    double last = 0;
    bool repairing = false;
    for (auto& [phase, f] : reports) {
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
        if (phase != "Repairing") continue;
        EXPECT_GE(f, last) << "the share went back";
        last = f;
        repairing = true;
    }
    EXPECT_TRUE(repairing);
    EXPECT_EQ(reports.back().second, 1.0);

    // Damaged again: a second copy, the first one stays as it was.
    damageOrders(file);
    const auto damagedAgain = readBytes(file);
    RepairSummary again = engine.repair(file.string());
    ASSERT_TRUE(again.rebuilt);
    EXPECT_EQ(again.originalKeptAs, (dir.path / "shop.before-repair-2.db").string());
    EXPECT_EQ(readBytes(again.originalKeptAs), damagedAgain);
    EXPECT_EQ(readBytes(s.originalKeptAs), damaged);
}

TEST(RepairOriginal, NothingIsKeptWhenNothingWasRebuilt)
{
    TempDir dir;
    const fs::path file = dir.path / "shop.db";
    buildSample(file);
    Engine engine;

    // A sound file.
    RepairSummary s = engine.repair(file.string());
    EXPECT_FALSE(s.rebuilt);
    EXPECT_EQ(s.originalKeptAs, "");
    EXPECT_EQ(orvane::engine::repairReport(s), "");
    EXPECT_EQ(filesIn(dir.path), std::vector<fs::path>{"shop.db"});

    // A repair that fails before the new file replaces the old one.
    damageOrders(file);
    const auto damaged = readBytes(file);
    detail::setRepairStepHook([](std::string_view step) {
        if (step == "rebuilt") throw std::runtime_error("power cut");
    });
    EXPECT_THROW(engine.repair(file.string()), std::runtime_error);
    detail::setRepairStepHook({});
    EXPECT_EQ(readBytes(file), damaged);
    EXPECT_EQ(filesIn(dir.path), std::vector<fs::path>{"shop.db"});
}

} // namespace
