// Files written from the format description, one for each way a record can
// be stored: fixed, variable-length across several fragments and pages,
// blank-truncated, compressed, deleted slots chained from the FCR, and 6.x
// files whose stale FCR, allocation table and page copies must be passed by.
#include <gtest/gtest.h>

#include "btrieve_test_support.h"
#include "btrieve_writer.h"
#include "engine/btrieve/btrieve_file.h"
#include "engine/error.h"

using namespace orvane::engine;
using namespace btrieve_test;
namespace bt = orvane::engine::btrieve;
namespace gen = orvane::test::btrieve;

namespace {

// Record i: a 2-byte id, a 10-byte name, then (variable layouts) a tail of
// i * 37 bytes that repeats and ends in blanks, so runs and truncation occur.
gen::Bytes makeRecord(std::size_t i, bool tail)
{
    gen::Bytes r(12, 0);
    gen::put16(r.data(), static_cast<std::uint16_t>(i));
    auto name = gen::text("rec" + std::to_string(i), 10);
    std::copy(name.begin(), name.end(), r.begin() + 2);
    if (tail) {
        for (std::size_t j = 0; j < i * 37; ++j) r.push_back(static_cast<std::uint8_t>(j % 7 < 3 ? 'a' + j % 26 : 'x'));
        r.insert(r.end(), i % 5, ' ');
    }
    return r;
}

struct Case {
    const char* name;
    int version;
    std::uint16_t pageSize;
    gen::Layout layout;
    bool deletions;
};

std::vector<gen::Bytes> records(const Case& c, std::size_t n)
{
    std::vector<gen::Bytes> rs;
    for (std::size_t i = 0; i < n; ++i) rs.push_back(makeRecord(i, c.layout != gen::Layout::Fixed));
    return rs;
}

TEST(BtrieveLayouts, EveryLayoutReadsBackWhole)
{
    const Case cases[] = {
        {"5.x fixed 512", 5, 512, gen::Layout::Fixed, false},
        {"5.x fixed with deleted slots", 5, 1024, gen::Layout::Fixed, true},
        {"5.x variable 512 (fragments over pages)", 5, 512, gen::Layout::Variable, false},
        {"5.x variable 4096", 5, 4096, gen::Layout::Variable, false},
        {"5.x blank-truncated", 5, 1024, gen::Layout::Truncated, false},
        {"5.x compressed", 5, 2048, gen::Layout::Compressed, false},
        {"6.x fixed with shadow pages", 6, 1024, gen::Layout::Fixed, false},
        {"6.x variable", 6, 4096, gen::Layout::Variable, false},
        {"6.x over several allocation tables", 6, 512, gen::Layout::Variable, false},
        {"6.x blank-truncated", 6, 1024, gen::Layout::Truncated, false},
        {"6.x compressed", 6, 1024, gen::Layout::Compressed, false},
        {"6.x compressed over several allocation tables", 6, 512, gen::Layout::Compressed, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gen::FileShape shape;
        shape.version = c.version;
        shape.pageSize = c.pageSize;
        shape.layout = c.layout;
        shape.recordLength = c.layout == gen::Layout::Compressed ? 0 : 12;
        shape.deleteEveryThird = c.deletions;
        shape.keys = {{0, 2, 0x0100, 1}, {2, 10, 0x0101, 0}};
        // 120 records of up to 4.4 KB in 512-byte pages take some 600 pages:
        // five allocation table pairs.
        const std::size_t count = c.pageSize == 512 && c.version == 6 ? 120 : c.version == 6 ? 30 : 60;
        const auto rs = records(c, count);
        const std::string path = dir.file("T.DAT");
        const gen::Bytes bytes = gen::buildFile(shape, rs);
        if (count == 120) {
            EXPECT_GT(bytes.size(), 3u * 128u * 512u);  // past the third pair's region
        }
        gen::writeFile(path, bytes);

        bt::BtrieveFile file(std::make_unique<bt::FileSource>(path));
        EXPECT_EQ(file.info().recordCount, rs.size());  // the current FCR's count
        std::vector<std::uint8_t> got;
        std::size_t n = 0;
        for (auto pos = file.first(); pos; pos = file.next(*pos), ++n) {
            ASSERT_LT(n, rs.size());
            file.readRecord(*pos, got);
            ASSERT_EQ(got, rs[n]) << "record " << n;
        }
        EXPECT_EQ(n, rs.size());

        // And through the engine: the keys as fields, typed.
        Engine engine;
        auto all = readFile(engine, path);
        ASSERT_EQ(all.size(), rs.size());
        EXPECT_EQ(all[7].values[0].asInteger(), 7);
        EXPECT_EQ(all[7].values[1].asText(), "rec7");
    }
}

TEST(BtrieveLayouts, UnreadableVersionsAndKindsSayWhy)
{
    TempDir dir;
    gen::FileShape shape;
    shape.recordLength = 12;
    shape.keys = {{0, 2, 0x0100, 1}};
    shape.versionByte = 9;
    const std::string path = dir.file("V.DAT");
    gen::writeFile(path, gen::buildFile(shape, {makeRecord(1, false)}));
    try {
        bt::BtrieveFile file(std::make_unique<bt::FileSource>(path));
        FAIL() << "opened a file of an unknown version";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NotSupported);
        EXPECT_NE(e.text().find("0x0009"), std::string::npos) << e.text();
    }
    // A later version: the 6.x signature with a page size where 6.x has none.
    shape.version = 6;
    gen::Bytes later = gen::buildFile(shape, {makeRecord(1, false)});
    gen::put16(later.data() + 8, 0);
    gen::writeFile(path, later);
    Engine engine;
    try {
        engine.open(path);  // claimed by its header, then refused
        FAIL() << "opened a file of a later version";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NotSupported);
        EXPECT_NE(e.text().find("after 6.x"), std::string::npos) << e.text();
    }
}

TEST(BtrieveLayouts, RowSetMovesBothWaysOverPagesAndDeletedSlots)
{
    TempDir dir;
    gen::FileShape shape;
    shape.recordLength = 12;
    shape.deleteEveryThird = true;
    shape.keys = {{0, 2, 0x0100, 1}};
    std::vector<gen::Bytes> rs;
    for (std::size_t i = 0; i < 100; ++i) rs.push_back(makeRecord(i, false));
    const std::string path = dir.file("M.DAT");
    gen::writeFile(path, gen::buildFile(shape, rs));

    Engine engine;
    auto rows = engine.openRows(path, "btrieve", "M");
    std::vector<std::int64_t> forward, backward;
    for (rows->moveFirst(); !rows->atEnd(); rows->moveNext()) forward.push_back(rows->value(0).asInteger());
    for (rows->moveLast(); !rows->atStart(); rows->movePrevious()) backward.push_back(rows->value(0).asInteger());
    ASSERT_EQ(forward.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(forward[i], static_cast<std::int64_t>(i));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
}

} // namespace
