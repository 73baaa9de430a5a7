// Repair of damaged copies of the sample database: each case damages pages of
// one kind, repairs, and lets SQLite judge the result. Every row that was on
// an undamaged page must come back with its exact values, no row may come
// back that was not there (deleted rows on free pages, rows of another
// table), and the sqlite3 shell must find the file sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "engine/error.h"
#include "engine/native/repair.h"
#include "sample_database.h"

namespace {

namespace fs = std::filesystem;
using namespace repair_test;
using orvane::engine::Settings;
using orvane::engine::native::repairDatabase;

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

std::vector<std::uint32_t> pagesOf(const fs::path& file, const std::string& name, const std::string& type)
{
    std::vector<std::uint32_t> pages;
    for (auto& p : column(file, "SELECT pageno FROM dbstat WHERE name = '" + name + "' AND pagetype = '" + type +
                                    "' ORDER BY pageno"))
        pages.push_back(std::uint32_t(std::stoul(p)));
    return pages;
}

std::uint32_t middle(const std::vector<std::uint32_t>& pages) { return pages.at(pages.size() / 2); }

std::uint32_t rootOf(const fs::path& file, const std::string& name)
{
    return std::uint32_t(std::stoul(column(file, "SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'").at(0)));
}

void truncateTo(const fs::path& file, double share, std::uint32_t pageSize)
{
    auto size = fs::file_size(file);
    fs::resize_file(file, std::uintmax_t(double(size) * share / pageSize) * pageSize + 1000);
}

struct DamageCase {
    const char* name;
    bool autoVacuum;
    std::uint32_t pageSize;
    // Damages `file`; `pristine` is an undamaged copy to look pages up in.
    std::function<void(const fs::path& file, const fs::path& pristine, std::uint32_t pageSize)> damage;
    // Rows each table may lose (0 for tables not named); kAny: any number.
    std::map<std::string, std::size_t> mayLose;
    bool indexesKept = true;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class RepairDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RepairDamage, SavesEveryRowOfUndamagedPages)
{
    const DamageCase& c = GetParam();
    TempDir dir;
    fs::path pristine = dir.path / "pristine.db", file = dir.path / "damaged.db";
    buildSample(pristine, c.autoVacuum, c.pageSize);
    fs::copy_file(pristine, file);
    c.damage(file, pristine, c.pageSize);
    ASSERT_NE(shellIntegrityCheck(file), "ok") << "the damage did not damage";

    auto report = repairDatabase(file.string(), Settings{});
    EXPECT_TRUE(report.rebuilt);

    EXPECT_EQ(shellIntegrityCheck(file), "ok");
    Snapshot before = snapshot(pristine), after = snapshot(file);
    for (auto& [table, rows] : before) {
        SCOPED_TRACE(table);
        auto& got = after[table];
        std::size_t lost = 0;
        for (auto& [key, text] : rows) {
            auto it = got.find(key);
            if (it == got.end())
                ++lost;
            else
                EXPECT_EQ(it->second.substr(0, 200), text.substr(0, 200)) << "row " << key.substr(0, 40) << " changed";
        }
        for (auto& [key, text] : got)
            EXPECT_TRUE(rows.count(key)) << "row " << key.substr(0, 40) << " was not in the table";
        std::size_t allowed = c.mayLose.count(table) ? c.mayLose.at(table) : 0;
        if (allowed != kAny) {
            EXPECT_LE(lost, allowed);
        }
    }
    EXPECT_EQ(column(file, "PRAGMA user_version").at(0), "7");
    if (c.indexesKept) {
        EXPECT_EQ(column(file, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)"),
                  column(pristine, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)"));
        EXPECT_EQ(column(file, "SELECT seq FROM sqlite_sequence WHERE name = 'Orders'").at(0), "4000");
    }
}

std::size_t cellsOn(const fs::path& file, std::uint32_t page)
{
    return std::stoul(column(file, "SELECT ncell FROM dbstat WHERE pageno = " + std::to_string(page)).at(0));
}

const DamageCase kCases[] = {
    {"IndexLeafPage", false, 4096,
     [](auto& f, auto& p, std::uint32_t size) { overwritePage(f, middle(pagesOf(p, "Orders_customer", "leaf")), size, 1); }, {}},
    {"UniqueIndexInteriorPage", false, 4096,
     [](auto& f, auto& p, std::uint32_t size) { overwritePage(f, pagesOf(p, "Customers_name", "internal").at(0), size, 2); }, {}},
    {"TableRootInteriorPage", false, 4096, [](auto& f, auto& p, std::uint32_t size) { overwritePage(f, rootOf(p, "Orders"), size, 3); }, {}},
    {"TableLowerInteriorPage", false, 1024,
     [](auto& f, auto& p, std::uint32_t size) {
         auto interior = pagesOf(p, "Customers", "internal");
         std::erase(interior, rootOf(p, "Customers"));
         overwritePage(f, interior.at(0), size, 4);
     },
     {}},
    {"TableLeafPage", false, 4096,
     [](auto& f, auto& p, std::uint32_t size) { overwritePage(f, middle(pagesOf(p, "Customers", "leaf")), size, 5); },
     {{"Customers", 40}}},
    {"OverflowPage", false, 4096,
     [](auto& f, auto& p, std::uint32_t size) { overwritePage(f, middle(pagesOf(p, "Customers", "overflow")), size, 6); },
     {{"Customers", 1}}},
    {"WithoutRowidLeafPage", false, 4096,
     [](auto& f, auto& p, std::uint32_t size) { overwritePage(f, middle(pagesOf(p, "Pairs", "leaf")), size, 7); },
     {{"Pairs", 60}}},
    // Both tables have four columns and lose their whole tree: an unreached
    // leaf is placed only where it can belong, never in the other table.
    {"TwoTablesLoseTheirRoots", false, 4096,
     [](auto& f, auto& p, std::uint32_t size) {
         overwritePage(f, rootOf(p, "Orders"), size, 8);
         overwritePage(f, rootOf(p, "Customers"), size, 9);
     },
     {{"Customers", kAny}}},
    {"AutoVacuumInteriorPage", true, 4096, [](auto& f, auto& p, std::uint32_t size) { overwritePage(f, rootOf(p, "Orders"), size, 10); }, {}},
    {"TruncatedAt90Percent", false, 4096, [](auto& f, auto&, std::uint32_t size) { truncateTo(f, 0.9, size); },
     {{"Customers", kAny}, {"Orders", kAny}, {"Pairs", kAny}}, false},
    {"TruncatedAt50Percent", false, 4096, [](auto& f, auto&, std::uint32_t size) { truncateTo(f, 0.5, size); },
     {{"Customers", kAny}, {"Orders", kAny}, {"Pairs", kAny}}, false},
    {"TruncatedAt10Percent", false, 4096, [](auto& f, auto&, std::uint32_t size) { truncateTo(f, 0.1, size); },
     {{"Customers", kAny}, {"Orders", kAny}, {"Pairs", kAny}, {"MSysInfo", kAny}}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RepairDamage, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A leaf page's loss costs exactly the rows it held, not more.
TEST(RepairDamageDetail, LeafPageLosesOnlyItsOwnRows)
{
    TempDir dir;
    fs::path pristine = dir.path / "pristine.db", file = dir.path / "damaged.db";
    buildSample(pristine);
    fs::copy_file(pristine, file);
    std::uint32_t leaf = middle(pagesOf(pristine, "Orders", "leaf"));
    overwritePage(file, leaf, 4096, 11);
    repairDatabase(file.string(), Settings{});
    auto before = snapshot(pristine)["Orders"], after = snapshot(file)["Orders"];
    EXPECT_EQ(before.size() - after.size(), cellsOn(pristine, leaf));
}

} // namespace

namespace {

// Text in a UTF-16 file is written back in the file's own encoding, unchanged.
TEST(RepairDamageDetail, Utf16FileKeepsItsTextAndEncoding)
{
    TempDir dir;
    fs::path pristine = dir.path / "pristine.db", file = dir.path / "damaged.db";
    std::string sql = "PRAGMA encoding = 'UTF-16le'; CREATE TABLE Words (w TEXT, n INTEGER);"
                      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
                      "INSERT INTO Words SELECT 'Grüße ' || i || ' 日本 😀', i FROM c";
    ASSERT_EQ(std::system(("/usr/bin/sqlite3 '" + pristine.string() + "' \"" + sql + "\"").c_str()), 0);
    fs::copy_file(pristine, file);
    overwritePage(file, rootOf(pristine, "Words"), 4096, 14);
    repairDatabase(file.string(), Settings{});
    EXPECT_EQ(shellIntegrityCheck(file), "ok");
    EXPECT_EQ(column(file, "PRAGMA encoding").at(0), "UTF-16le");
    EXPECT_EQ(snapshot(file), snapshot(pristine));
}

} // namespace
