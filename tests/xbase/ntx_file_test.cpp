// .ntx files written whole and kept current key by key, read back by
// Orvane's reader and judged by Perl's XBase::Index (asked for raw keys:
// every .ntx key is text, numbers too).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/error.h"
#include "engine/xbase/index/ntx_key_codec.h"
#include "index_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;
using orvane::engine::Error;
using orvane::engine::ErrorCode;

namespace {

struct Shape {
    ix::TagInfo info;
    std::function<ix::Key(std::mt19937&)> make;
};

ix::TagInfo ntxInfo(const std::string& expr, ix::KeyType type, int length, int decimals = 0)
{
    ix::TagInfo t;
    t.expression = expr;
    t.type = type;
    t.keyLength = length;
    t.decimals = decimals;
    return t;
}

ix::Key randomName(std::mt19937& rng)
{
    std::string s;
    int n = 1 + int(rng() % 6);
    for (int i = 0; i < n; ++i) s += char('A' + rng() % 5);
    return charKey(s, 12);
}

ix::Key randomAmount(std::mt19937& rng)
{
    int cents = int(rng() % 200001) - 100000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100, std::abs(cents) % 100);
    return numKey(buf);
}

ix::Key randomDate(std::mt19937& rng) { return dateKey(1900 + int(rng() % 150), 1 + int(rng() % 12), 1 + int(rng() % 28)); }

std::vector<Shape> shapes()
{
    std::vector<Shape> s;
    s.push_back({ntxInfo("UPPER(NAME)", ix::KeyType::Character, 12), randomName});
    s.push_back({ntxInfo("UPPER(NAME)", ix::KeyType::Character, 12), randomName});
    s.back().info.descending = true;
    s.push_back({ntxInfo("AMOUNT", ix::KeyType::Numeric, 9, 2), randomAmount});
    s.push_back({ntxInfo("DTOS(BORN)", ix::KeyType::Date, 8), randomDate});
    return s;
}

// The stored text of each entry, in the tag's order: bytes, then record.
std::vector<DumpedKey> expectedDump(const ix::TagInfo& info, const std::vector<ix::KeyEntry>& entries)
{
    std::vector<std::pair<std::string, std::uint32_t>> v;
    for (const auto& e : entries) v.emplace_back(ix::ntx::encodeKey(e.key, info.keyLength, info.decimals), e.record);
    std::stable_sort(v.begin(), v.end(), [&](auto& a, auto& b) {
        int c = a.first.compare(b.first);
        if (info.descending) c = -c;
        return c != 0 ? c < 0 : a.second < b.second;
    });
    std::vector<DumpedKey> out;
    for (auto& [k, r] : v) out.push_back({hexOf(k), r});
    return out;
}

std::vector<DumpedKey> ownDump(ix::IndexFile& file, const ix::TagInfo& info)
{
    std::vector<DumpedKey> out;
    for (const auto& e : scanAll(*file.tags()[0])) out.push_back({hexOf(ix::ntx::encodeKey(e.key, info.keyLength, info.decimals)), e.record});
    return out;
}

} // namespace

TEST(NtxKeys, NumbersAsTheCompilersStoreThem)
{
    struct Case {
        const char* value;
        int width, decimals;
        const char* stored;
        const char* back;
    } cases[] = {
        {"12.5", 6, 1, "0012.5", "12.5"},     {"-12.5", 6, 1, ",,+*.'", "-12.5"}, {"-3", 6, 1, ",,,).,", "-3"},
        {"0", 5, 0, "00000", "0"},            {"7.125", 6, 2, "007.13", "7.13"},  {"123456", 4, 0, "9999", "9999"},
        {"-0.001", 6, 2, "000.00", "0"},
    };
    for (const auto& c : cases) {
        std::string stored = ix::ntx::encodeNumber(c.value, c.width, c.decimals);
        EXPECT_EQ(stored, c.stored) << c.value;
        EXPECT_EQ(ix::ntx::decodeNumber(stored), c.back) << c.value;
    }
    std::vector<std::string> ascending = {"-999.99", "-12.5", "-3", "-0.01", "0", "0.01", "3", "12.5", "999.99"};
    for (size_t i = 0; i + 1 < ascending.size(); ++i)
        EXPECT_LT(ix::ntx::encodeNumber(ascending[i], 7, 2), ix::ntx::encodeNumber(ascending[i + 1], 7, 2))
            << ascending[i] << " < " << ascending[i + 1];
}

TEST(NtxFile, WrittenWholeReadsBack)
{
    TempDir dir;
    std::mt19937 rng(5);
    auto all = shapes();
    all.push_back({ntxInfo("CODE", ix::KeyType::Character, 12, 0), randomName});
    all.back().info.unique = true;
    all.back().info.condition = "AMOUNT > 0";
    for (size_t s = 0; s < all.size(); ++s) {
        std::string path = (dir.path() / ("T" + std::to_string(s) + ".NTX")).string();
        ix::TagContent content{all[s].info, {}};
        for (std::uint32_t r = 1; r <= 5000; ++r) content.entries.push_back({all[s].make(rng), r});
        ix::writeNtx(path, content);
        auto file = ix::openNtx(path, false);
        EXPECT_EQ(file->check(5000), "");
        const ix::TagInfo& got = file->tags()[0]->info();
        EXPECT_EQ(got.name, "T" + std::to_string(s));
        EXPECT_EQ(got.expression, all[s].info.expression);
        EXPECT_EQ(got.condition, all[s].info.condition);
        EXPECT_EQ(got.keyLength, all[s].info.keyLength);
        EXPECT_EQ(got.decimals, all[s].info.decimals);
        EXPECT_EQ(got.unique, all[s].info.unique);
        EXPECT_EQ(got.descending, all[s].info.descending);
        EXPECT_EQ(got.type, all[s].info.type);
        auto expected = expectedDump(all[s].info, content.entries);
        if (all[s].info.unique) {
            expected.erase(std::unique(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.hex == b.hex; }),
                           expected.end());
        }
        EXPECT_EQ(ownDump(*file, all[s].info), expected) << path;
        EXPECT_EQ(perlKeys(path, "-", "C"), expected) << path;
        if (all[s].info.type == ix::KeyType::Numeric) {  // a range over values either side of zero
            ix::Key low = numKey("-50"), high = numKey("25.5");
            long inRange = 0, seen = 0;
            for (const auto& e : content.entries) inRange += e.key.number >= -50 && e.key.number <= 25.5;
            file->tags()[0]->range(&low, &high, [&](const ix::KeyEntry& e) {
                EXPECT_TRUE(e.key.number >= -50 && e.key.number <= 25.5) << e.key.text;
                ++seen;
                return true;
            });
            EXPECT_EQ(seen, inRange);
            EXPECT_GT(seen, 0);
        }
    }
}

TEST(NtxFile, InsertAndEraseKeepTheTreeExact)
{
    TempDir dir;
    std::mt19937 rng(9);
    const std::uint32_t count = 6000;
    for (const auto& shape : shapes()) {
        SCOPED_TRACE(shape.info.expression + (shape.info.descending ? " descending" : ""));
        std::string path = (dir.path() / "T.NTX").string();
        ix::writeNtx(path, {shape.info, {}});
        std::vector<ix::KeyEntry> live;
        for (std::uint32_t r = 1; r <= count; ++r) live.push_back({shape.make(rng), r});
        std::shuffle(live.begin(), live.end(), rng);
        {
            auto file = ix::openNtx(path, true);
            for (size_t n = 0; n < live.size(); ++n) {
                file->tags()[0]->insert(live[n].key, live[n].record);
                if (n % 1500 == 1499) file->flush();
            }
            file->flush();
        }
        auto judge = [&](const char* stage) {
            auto file = ix::openNtx(path, false);
            EXPECT_EQ(file->check(count + 300), "") << stage;
            auto expected = expectedDump(shape.info, live);
            EXPECT_EQ(ownDump(*file, shape.info), expected) << stage;
            EXPECT_EQ(perlKeys(path, "-", "C"), expected) << stage;
        };
        judge("after inserts");

        std::shuffle(live.begin(), live.end(), rng);
        {
            auto file = ix::openNtx(path, true);
            EXPECT_FALSE(file->tags()[0]->erase(live[0].key, count + 1));
            for (size_t n = 0; n < count * 9 / 10; ++n) {
                ASSERT_TRUE(file->tags()[0]->erase(live.back().key, live.back().record));
                live.pop_back();
                if (n % 900 == 0) file->flush();
            }
            file->flush();
        }
        judge("after erases");

        auto sizeAfterErases = std::filesystem::file_size(path);
        {
            auto file = ix::openNtx(path, true);
            for (std::uint32_t r = count + 1; r <= count + 300; ++r) {
                live.push_back({shape.make(rng), r});
                file->tags()[0]->insert(live.back().key, r);
            }
            file->flush();
        }
        EXPECT_EQ(std::filesystem::file_size(path), sizeAfterErases);
        judge("after adding keys again");
    }
}

TEST(NtxFile, RefusalsAndDamage)
{
    TempDir dir;
    std::string path = (dir.path() / "CODE.NTX").string();
    ix::TagInfo info = ntxInfo("CODE", ix::KeyType::Character, 4);
    info.unique = true;
    ix::writeNtx(path, {info, {{charKey("AB", 4), 1}}});
    {
        auto file = ix::openNtx(path, true);
        try {
            file->tags()[0]->insert(charKey("AB", 4), 2);
            FAIL() << "a duplicate key went into a unique index";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::DuplicateValue);
        }
        EXPECT_THROW(ix::openNtx(path, false)->tags()[0]->erase(charKey("AB", 4), 1), Error);
    }
    auto bytes = readBytes(path);
    auto bad = bytes;
    bad[0] = 9;  // not a signature the compilers write
    writeBytes(dir.path() / "SIG.NTX", bad);
    bad = bytes;
    bad.resize(700);
    writeBytes(dir.path() / "SHORT.NTX", bad);
    bad = bytes;
    bad[4] = 0;
    bad[5] = 0x40;  // the root beyond the end
    writeBytes(dir.path() / "ROOT.NTX", bad);
    for (const char* name : {"SIG.NTX", "SHORT.NTX"}) {
        try {
            ix::openNtx((dir.path() / name).string(), false);
            ADD_FAILURE() << name << " opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged) << name;
        }
    }
    EXPECT_NE(ix::openNtx((dir.path() / "ROOT.NTX").string(), false)->check(1), "");
    // A key of a record the table does not have (written ahead of it).
    EXPECT_EQ(ix::openNtx(path, false)->check(1), "");
    EXPECT_NE(ix::openNtx(path, false)->check(0), "");

    // A root whose first child is a leaf while the next is an inner page:
    // erasing until the leaf runs short is refused as damage, never a
    // page built from the two.
    std::string deep = (dir.path() / "DEEP.NTX").string();
    ix::TagContent many{ntxInfo("CODE", ix::KeyType::Character, 12), {}};
    char name[16];
    for (std::uint32_t r = 1; r <= 5000; ++r) {
        std::snprintf(name, sizeof name, "K%05u", r);
        many.entries.push_back({charKey(name, 12), r});
    }
    ix::writeNtx(deep, many);
    auto b = readBytes(deep);
    std::uint32_t root = b[4] | b[5] << 8 | b[6] << 16 | std::uint32_t(b[7]) << 24;
    std::uint32_t item0 = root + (b[root + 2] | b[root + 3] << 8);
    b[item0] = 0;
    b[item0 + 1] = 4;  // the page at 1024: the first leaf
    b[item0 + 2] = b[item0 + 3] = 0;
    writeBytes(deep, b);
    auto file = ix::openNtx(deep, true);
    try {
        for (std::uint32_t r = 1; r <= 44; ++r) {
            std::snprintf(name, sizeof name, "K%05u", r);
            file->tags()[0]->erase(charKey(name, 12), r);
        }
        file->flush();
        ADD_FAILURE() << "a tree of mixed levels was changed";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged) << e.text();
    }
}
