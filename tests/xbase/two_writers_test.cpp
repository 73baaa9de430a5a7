// Rewrites and deletes against writers in other processes: a change that
// replaces or removes the table file holds the table's lock, and a writer
// that waited for it works on the table as it is afterwards (never two
// successes and one change lost).
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <future>

#include "engine/error.h"
#include "engine/value_text.h"
#include "line_child.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

// xbase_rival_writer in a process of its own.
class Rival : public LineChild {
public:
    explicit Rival(const std::vector<std::string>& args) : LineChild(XBASE_RIVAL_WRITER, args) {}
};

// Table T with one text field and `records` records, written as bytes.
void makeTable(TempDir& dir, std::uint32_t records)
{
    openDir(dir.name()).db->createTable("t", {{"NAME", type::Text, 10, 0}});
    auto bytes = readBytes(dir.path() / "t.dbf");
    bytes.pop_back();  // the end-of-file mark
    for (std::uint32_t i = 0; i < records; ++i) {
        char rec[12];
        std::snprintf(rec, sizeof rec, " r%-9u", i % 1000000000u);
        bytes.insert(bytes.end(), rec, rec + 11);
    }
    bytes.push_back(0x1A);
    for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<std::uint8_t>(records >> (8 * b));
    writeBytes(dir.path() / "t.dbf", bytes);
}

std::vector<std::string> fieldNames(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& f : openDir(dir).db->fields("T")) names.push_back(f.name);
    return names;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

} // namespace

TEST(XbaseTwoWriters, AddFieldFromTwoProcessesKeepsBothFields)
{
    TempDir dir;
    makeTable(dir, 50000);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string a = "A" + std::to_string(round), b = "B" + std::to_string(round);
        Rival first({dir.name(), "addfield", a}), second({dir.name(), "addfield", b});
        ASSERT_EQ(first.line(), "ready");
        ASSERT_EQ(second.line(), "ready");
        first.go();
        second.go();
        std::string r1 = first.line(), r2 = second.line();
        auto names = fieldNames(dir.name());
        // The second waits and adds its field to the first one's new table.
        EXPECT_EQ(r1, "ok");
        EXPECT_EQ(r2, "ok");
        EXPECT_TRUE(has(names, a));
        EXPECT_TRUE(has(names, b));
    }
    auto rows = openDir(dir.name()).db->openRows("T");
    rows->moveLast();
    EXPECT_EQ(toText(rows->value(0)), "r49999");
}

TEST(XbaseTwoWriters, DeleteTableWaitsForAWriterAndItsNextWriteFails)
{
    TempDir dir;
    makeTable(dir, 10);
    Rival writer({dir.name(), "hold"});
    ASSERT_EQ(writer.line(), "holding");  // inside a group of appends, the table locked
    auto deleting = std::async(std::launch::async, [&] {
        try {
            openDir(dir.name()).db->deleteTable("T");
            return std::string("ok");
        } catch (const Error& e) {
            return std::string("error ") + std::to_string(e.number());
        }
    });
    // The delete cannot go ahead while the writer holds the table.
    EXPECT_EQ(deleting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(fs::exists(dir.path() / "t.dbf"));
    writer.go();
    EXPECT_EQ(writer.line(), "ok");  // the group's records are durable before the delete
    EXPECT_EQ(deleting.get(), "ok");
    EXPECT_FALSE(fs::exists(dir.path() / "t.dbf"));
    writer.go();
    EXPECT_EQ(writer.line(), "error 3022");  // the table is gone: no write reported as done
}
