// .mdx files written whole and kept current key by key, read back by
// Orvane's reader and judged by Perl's XBase::Index (which does not decode
// the BCD of numeric keys: those are checked by Orvane's reader alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/error.h"
#include "engine/xbase/index/mdx_key_codec.h"
#include "index_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;
using orvane::engine::Error;
using orvane::engine::ErrorCode;

namespace {

std::string storedDate(double day)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &day, 8);  // the tests run on little-endian machines, as dBase did
    return s;
}

// What Perl should list for a character or date tag: the stored key in hex.
std::vector<DumpedKey> expectedDump(const std::vector<ix::KeyEntry>& entries)
{
    std::vector<DumpedKey> out;
    for (const auto& e : entries)
        out.push_back({hexOf(e.key.type == ix::KeyType::Date ? storedDate(e.key.number) : e.key.text), e.record});
    return out;
}

// The tag's order: by value (descending tags from the highest), then record.
void sortAsTag(std::vector<ix::KeyEntry>& v, bool descending)
{
    std::stable_sort(v.begin(), v.end(), [&](const ix::KeyEntry& a, const ix::KeyEntry& b) {
        int c = 0;
        if (a.key.type == ix::KeyType::Character) c = a.key.text.compare(b.key.text);
        else c = a.key.number < b.key.number ? -1 : (a.key.number > b.key.number ? 1 : 0);
        if (descending) c = -c;
        return c != 0 ? c < 0 : a.record < b.record;
    });
}

std::vector<std::pair<std::string, std::uint32_t>> pairs(const std::vector<ix::KeyEntry>& v)
{
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const auto& e : v) out.emplace_back(e.key.type == ix::KeyType::Numeric ? e.key.text : hexOf(e.key.text) + "/" + std::to_string(e.key.number), e.record);
    return out;
}

ix::TagInfo tagInfo(const std::string& name, const std::string& expr, ix::KeyType type, int length)
{
    ix::TagInfo t;
    t.name = name;
    t.expression = expr;
    t.type = type;
    t.keyLength = length;
    return t;
}

// Names drawn from a small alphabet so that many keys repeat.
std::string randomName(std::mt19937& rng)
{
    std::string s;
    int n = 1 + int(rng() % 6);
    for (int i = 0; i < n; ++i) s += char('A' + rng() % 5);
    return s;
}

ix::TagContent namesTag(const std::string& name, int count, std::mt19937& rng)
{
    ix::TagContent t{tagInfo(name, "UPPER(NAME)", ix::KeyType::Character, 10), {}};
    for (int r = 1; r <= count; ++r) t.entries.push_back({charKey(randomName(rng), 10), std::uint32_t(r)});
    return t;
}

ix::TagContent datesTag(int count, std::mt19937& rng)
{
    ix::TagContent t{tagInfo("BORN", "BORN", ix::KeyType::Date, 8), {}};
    for (int r = 1; r <= count; ++r)
        t.entries.push_back({dateKey(1900 + int(rng() % 150), 1 + int(rng() % 12), 1 + int(rng() % 28)), std::uint32_t(r)});
    return t;
}

ix::TagContent amountsTag(int count, std::mt19937& rng)
{
    ix::TagContent t{tagInfo("AMOUNT", "AMOUNT", ix::KeyType::Numeric, 12), {}};
    const char* samples[] = {"0", "-1.5", "1200", "0.05", "-0.05", "99999.99", "-123456", "7", "0.5", "12.25"};
    for (int r = 1; r <= count; ++r) t.entries.push_back({numKey(samples[rng() % 10]), std::uint32_t(r)});
    return t;
}

void expectSameEntries(ix::IndexTag& tag, std::vector<ix::KeyEntry> expected)
{
    sortAsTag(expected, tag.info().descending);
    EXPECT_EQ(pairs(scanAll(tag)), pairs(expected)) << "tag " << tag.info().name;
}

ix::IndexTag* tagNamed(ix::IndexFile& f, const std::string& name)
{
    for (auto* t : f.tags())
        if (t->info().name == name) return t;
    ADD_FAILURE() << "no tag " << name;
    return nullptr;
}

} // namespace

TEST(MdxKeys, NumbersAsDbaseBcd)
{
    struct Case {
        const char* value;
        const char* hex;  // the first bytes; the rest are zero
    } cases[] = {
        {"0", "3401"},        {"123", "370d1230"}, {"-1.5", "35891500"}, {"0.05", "33055000"},
        {"1200", "38111200"}, {"12.25", "361112250000"},
    };
    for (const auto& c : cases) {
        std::string bcd = ix::mdx::encodeBcd(c.value);
        ASSERT_EQ(bcd.size(), 12u);
        std::string hex = hexOf(bcd);
        std::string want = c.hex;
        want.resize(24, '0');
        EXPECT_EQ(hex, want) << c.value;
        EXPECT_EQ(ix::mdx::decodeBcd(bcd), c.value);
    }
    std::vector<std::string> ascending = {"-123456", "-1.5", "-0.05", "0", "0.05", "0.5", "7", "12.25", "1200", "99999.99"};
    for (size_t i = 0; i + 1 < ascending.size(); ++i)
        EXPECT_LT(ix::mdx::compareStored(ix::mdx::encodeBcd(ascending[i]), ix::mdx::encodeBcd(ascending[i + 1]),
                                         ix::KeyType::Numeric), 0)
            << ascending[i] << " < " << ascending[i + 1];
}

// Other programs store some numbers with leading or trailing zero digits,
// or zero with its sign bit: the order is the numbers', not the bytes'.
TEST(MdxKeys, BcdFormsOfOneNumberCompareEqual)
{
    auto stored = [](std::initializer_list<int> bytes) {
        std::string s(12, '\0');
        std::size_t i = 0;
        for (int b : bytes) s[i++] = char(b);
        return s;
    };
    struct Case {
        const char* value;
        std::string other;
    } cases[] = {
        {"0.05", stored({0x34, 0x09, 0x05})},          // power 0, digits "05"
        {"1.5", stored({0x35, 0x0D, 0x15, 0x00})},     // digits "150"
        {"-1.5", stored({0x35, 0x8D, 0x15, 0x00})},
        {"0", stored({0x34, 0x81})},                   // no digits, sign bit set
        {"0", stored({0x36, 0x09, 0x00})},             // digits "00"
        {"120", stored({0x38, 0x11, 0x01, 0x20})},     // power 4, digits "0120"
    };
    for (const auto& c : cases) {
        const std::string canonical = ix::mdx::encodeBcd(c.value);
        EXPECT_EQ(ix::mdx::compareStored(c.other, canonical, ix::KeyType::Numeric), 0) << c.value;
        EXPECT_EQ(ix::mdx::compareStored(canonical, c.other, ix::KeyType::Numeric), 0) << c.value;
        EXPECT_EQ(ix::mdx::decodeBcd(c.other), c.value);
        const double v = std::stod(c.value);
        for (const char* near : {"-2", "-0.01", "0.01", "0.06", "2", "119", "121"}) {
            const int want = v < std::stod(near) ? -1 : 1;
            EXPECT_EQ(ix::mdx::compareStored(c.other, ix::mdx::encodeBcd(near), ix::KeyType::Numeric), want)
                << c.value << " against " << near;
        }
    }
}

TEST(MdxFile, WrittenWholeEveryTagReadsBack)
{
    TempDir dir;
    std::string path = (dir.path() / "PEOPLE.MDX").string();
    std::mt19937 rng(7);
    std::vector<ix::TagContent> tags;
    tags.push_back(namesTag("NAME", 3000, rng));
    tags.push_back(namesTag("NAMEDESC", 3000, rng));
    tags.back().info.descending = true;
    tags.push_back(namesTag("NAMEUNIQ", 3000, rng));
    tags.back().info.unique = true;
    tags.push_back(namesTag("ACTIVE", 500, rng));
    tags.back().info.condition = "ACTIVE .AND. AMOUNT > 0";
    tags.push_back(datesTag(3000, rng));
    tags.push_back(amountsTag(3000, rng));
    ix::writeMdx(path, tags, {"people", 1024});

    auto file = ix::openMdx(path, false);
    EXPECT_EQ(file->check(3000), "");
    ASSERT_EQ(file->tags().size(), tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        ix::IndexTag& tag = *file->tags()[i];
        const ix::TagInfo& want = tags[i].info;
        EXPECT_EQ(tag.info().name, want.name);
        EXPECT_EQ(tag.info().expression, want.expression);
        EXPECT_EQ(tag.info().condition, want.condition);
        EXPECT_EQ(tag.info().type, want.type);
        EXPECT_EQ(tag.info().keyLength, want.keyLength);
        EXPECT_EQ(tag.info().descending, want.descending);
        EXPECT_EQ(tag.info().unique, want.unique);
        std::vector<ix::KeyEntry> expected = tags[i].entries;
        if (want.unique) {  // the first record of each key
            sortAsTag(expected, false);
            expected.erase(std::unique(expected.begin(), expected.end(),
                                       [](auto& a, auto& b) { return a.key.text == b.key.text; }),
                           expected.end());
        }
        expectSameEntries(tag, expected);
        if (want.type != ix::KeyType::Numeric) {
            sortAsTag(expected, want.descending);
            EXPECT_EQ(perlKeys(path, want.name), expectedDump(expected)) << want.name;
        }
    }
    std::vector<std::string> names = perlTags(path);
    EXPECT_EQ(names, (std::vector<std::string>{"ACTIVE", "AMOUNT", "BORN", "NAME", "NAMEDESC", "NAMEUNIQ"}));

    // The header as dBase IV writes it: version, table name, block size,
    // production flag, tag count.
    auto bytes = readBytes(path);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[4])), "PEOPLE");
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 2);
    EXPECT_EQ(bytes[22] | bytes[23] << 8, 1024);
    EXPECT_EQ(bytes[24], 1);
    EXPECT_EQ(bytes[28], 6);
}

TEST(MdxFile, RangeFollowsTheTagOrder)
{
    TempDir dir;
    std::string path = (dir.path() / "T.MDX").string();
    ix::TagContent up{tagInfo("N", "N", ix::KeyType::Numeric, 12), {}};
    for (int r = 1; r <= 2000; ++r) up.entries.push_back({numKey(std::to_string(r % 100 - 50)), std::uint32_t(r)});
    ix::TagContent down = up;
    down.info.name = "NDOWN";
    down.info.descending = true;
    ix::writeMdx(path, {up, down}, {"t", 1024});
    auto file = ix::openMdx(path, false);
    ix::Key low = numKey("-3"), high = numKey("2.5");
    for (auto* tag : file->tags()) {
        std::vector<std::string> seen;
        tag->range(&low, &high, [&](const ix::KeyEntry& e) {
            seen.push_back(e.key.text);
            return true;
        });
        ASSERT_EQ(seen.size(), 6u * 20) << tag->info().name;
        EXPECT_EQ(seen.front(), tag->info().descending ? "2" : "-3");
        EXPECT_EQ(seen.back(), tag->info().descending ? "-3" : "2");
        EXPECT_TRUE(tag->contains(numKey("-50")));
        EXPECT_FALSE(tag->contains(numKey("0.5")));
    }
}

// Keys added one by one until nodes split many times, then most of them
// taken out again, through flushes and reopening: every tag type, both orders.
TEST(MdxFile, InsertAndEraseKeepEveryTagExact)
{
    TempDir dir;
    std::string path = (dir.path() / "T.MDX").string();
    std::mt19937 rng(11);
    std::vector<ix::TagContent> shapes;
    shapes.push_back({tagInfo("NAME", "NAME", ix::KeyType::Character, 10), {}});
    shapes.push_back({tagInfo("NAMEDESC", "NAME", ix::KeyType::Character, 10), {}});
    shapes.back().info.descending = true;
    shapes.push_back({tagInfo("BORN", "BORN", ix::KeyType::Date, 8), {}});
    shapes.push_back({tagInfo("AMOUNT", "AMOUNT", ix::KeyType::Numeric, 12), {}});
    ix::writeMdx(path, shapes, {"t", 1024});

    const int count = 6000;
    std::vector<std::vector<ix::KeyEntry>> live(shapes.size());
    {
        ix::TagContent names = namesTag("X", count, rng), dates = datesTag(count, rng), amounts = amountsTag(count, rng);
        live[0] = names.entries;
        live[1] = names.entries;
        live[2] = dates.entries;
        live[3] = amounts.entries;
    }
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    {
        auto file = ix::openMdx(path, true);
        for (size_t n = 0; n < order.size(); ++n) {
            for (size_t t = 0; t < shapes.size(); ++t) file->tags()[t]->insert(live[t][size_t(order[n])].key, live[t][size_t(order[n])].record);
            if (n % 1000 == 999) file->flush();
        }
        file->flush();
    }
    auto judgeAll = [&](const char* stage) {
        auto file = ix::openMdx(path, false);
        EXPECT_EQ(file->check(count), "") << stage;
        for (size_t t = 0; t < shapes.size(); ++t) {
            ix::IndexTag& tag = *file->tags()[t];
            expectSameEntries(tag, live[t]);
            if (tag.info().type != ix::KeyType::Numeric) {
                auto expected = live[t];
                sortAsTag(expected, tag.info().descending);
                EXPECT_EQ(perlKeys(path, tag.info().name), expectedDump(expected)) << stage << " " << tag.info().name;
            }
        }
    };
    judgeAll("after inserts");

    // Erase nine in ten, in another order; one erase of a missing entry.
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<bool> gone(count, false);
    {
        auto file = ix::openMdx(path, true);
        EXPECT_FALSE(file->tags()[0]->erase(charKey("ZZZ", 10), 1));
        for (size_t n = 0; n < order.size() * 9 / 10; ++n) {
            size_t i = size_t(order[n]);
            for (size_t t = 0; t < shapes.size(); ++t) ASSERT_TRUE(file->tags()[t]->erase(live[t][i].key, live[t][i].record));
            gone[i] = true;
            if (n % 700 == 0) file->flush();
        }
        file->flush();
    }
    for (auto& v : live) {
        std::vector<ix::KeyEntry> kept;
        for (const auto& e : v)
            if (!gone[e.record - 1]) kept.push_back(e);
        v = kept;
    }
    judgeAll("after erases");

    // The blocks the erases freed are used again: adding keys back leaves
    // the file as large as it was.
    auto sizeAfterErases = std::filesystem::file_size(path);
    {
        auto file = ix::openMdx(path, true);
        for (size_t n = 0; n < order.size() * 9 / 10; n += 3) {
            size_t i = size_t(order[n]);
            file->tags()[0]->insert(charKey("AGAIN", 10), std::uint32_t(i + 1));
            live[0].push_back({charKey("AGAIN", 10), std::uint32_t(i + 1)});
        }
        file->flush();
    }
    EXPECT_EQ(std::filesystem::file_size(path), sizeAfterErases);
    judgeAll("after adding keys again");
}

// Blocks of four pages: nodes hold more keys than Perl's reader expects, so
// Orvane's reader alone judges them.
TEST(MdxFile, LargerBlocksSplitAndFreeToo)
{
    TempDir dir;
    std::string path = (dir.path() / "T.MDX").string();
    std::mt19937 rng(3);
    ix::writeMdx(path, {namesTag("NAME", 500, rng)}, {"t", 2048});
    std::vector<ix::KeyEntry> live = scanAll(*ix::openMdx(path, false)->tags()[0]);
    {
        auto file = ix::openMdx(path, true);
        for (std::uint32_t r = 501; r <= 4000; ++r) {
            live.push_back({charKey(randomName(rng), 10), r});
            file->tags()[0]->insert(live.back().key, r);
            if (r % 500 == 0) file->flush();
        }
        for (size_t i = 0; i < 3000; ++i) ASSERT_TRUE(file->tags()[0]->erase(live[i].key, live[i].record));
        live.erase(live.begin(), live.begin() + 3000);
        file->flush();
    }
    auto bytes = readBytes(path);
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 4);
    auto file = ix::openMdx(path, false);
    EXPECT_EQ(file->check(4000), "");
    expectSameEntries(*file->tags()[0], live);
}

TEST(MdxFile, RefusalsAndDamage)
{
    TempDir dir;
    std::string path = (dir.path() / "T.MDX").string();
    ix::TagContent uniq{tagInfo("CODE", "CODE", ix::KeyType::Character, 4), {{charKey("AB", 4), 1}}};
    uniq.info.unique = true;
    ix::writeMdx(path, {uniq}, {"t", 1024});
    {
        auto file = ix::openMdx(path, true);
        try {
            file->tags()[0]->insert(charKey("AB", 4), 2);
            FAIL() << "a duplicate key went into a unique tag";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::DuplicateValue);
        }
        auto readOnly = ix::openMdx(path, false);
        EXPECT_THROW(readOnly->tags()[0]->insert(charKey("CD", 4), 2), Error);
    }
    auto bytes = readBytes(path);
    // A file cut short: its header counts pages that are not there.
    auto cut = bytes;
    cut.resize(bytes.size() - 512);
    writeBytes(dir.path() / "CUT.MDX", cut);
    EXPECT_NE(ix::openMdx((dir.path() / "CUT.MDX").string(), false)->check(1), "");
    // A key of a record the table does not have (written ahead of it).
    EXPECT_EQ(ix::openMdx(path, false)->check(1), "");
    EXPECT_NE(ix::openMdx(path, false)->check(0), "");
    // A header too short to hold the tag table.
    cut.resize(1000);
    writeBytes(dir.path() / "SHORT.MDX", cut);
    try {
        ix::openMdx((dir.path() / "SHORT.MDX").string(), false);
        FAIL() << "a 1000-byte .mdx opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged);
    }
    // More tags than the format allows.
    std::vector<ix::TagContent> many(48, uniq);
    for (size_t i = 0; i < many.size(); ++i) many[i].info.name = "T" + std::to_string(i);
    EXPECT_THROW(ix::writeMdx(path, many, {"t", 1024}), Error);
    many.resize(47);
    ix::writeMdx(path, many, {"t", 1024});
    EXPECT_EQ(ix::openMdx(path, false)->tags().size(), 47u);
}
