// The helpers of the Btrieve tests.
#include "btrieve_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace btrieve_test {

std::string sample(const std::string& name)
{
    const fs::path p = fs::path(ORVANE_TEST_DATA) / "btrieve" / name;
    EXPECT_TRUE(fs::exists(p)) << "missing sample file " << p;
    return p.string();
}

TempDir::TempDir()
{
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("orvane-btrieve-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::copy(const std::string& sampleName) const
{
    const fs::path to = path_ / sampleName;
    fs::copy_file(sample(sampleName), to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    return to.string();
}

std::vector<orvane::engine::Record> readAll(orvane::engine::RowSet& rows)
{
    std::vector<orvane::engine::Record> all;
    rows.forEachRecord([&](const orvane::engine::Record& r) {
        all.push_back(r);
        return true;
    });
    return all;
}

std::vector<orvane::engine::Record> readFile(orvane::engine::Engine& engine, const std::string& path)
{
    auto rows = engine.openRows(path, "btrieve", fs::path(path).stem().string());
    return readAll(*rows);
}

std::string sqliteShell(const std::string& db, const std::string& sql)
{
    const std::string command = "sqlite3 '" + db + "' \"" + sql + "\"";
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << command;
    return out;
}

} // namespace btrieve_test
