// .ndx files written, edited and read by Orvane, judged by Perl's
// XBase::Index and by a plain sorted model of the entries: every key in
// order with its record, through page splits, erases and duplicates.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/error.h"
#include "engine/xbase/index/index_file.h"
#include "index_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;
using namespace orvane::engine::xbase::index;

namespace {

using Model = std::set<std::pair<std::string, std::uint32_t>>;  // (key text or number, record)

std::vector<std::string> linesOf(const Model& m, bool numeric)
{
    std::vector<std::pair<std::pair<double, std::string>, std::uint32_t>> sorted;
    for (const auto& [k, r] : m) sorted.push_back({{numeric ? std::stod(k) : 0.0, k}, r});
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> out;
    for (const auto& [k, r] : sorted) out.push_back(k.second + "|" + std::to_string(r));
    return out;
}

} // namespace

TEST(NdxFile, EditsThroughSplitsReadBackInOrderByPerlAndOrvane)
{
    // Text keys of 216 values, numbers of 400, and two text values only (long runs of equal keys).
    for (int variant : {0, 1, 2}) {
        const bool numeric = variant == 1;
        const int letters = variant == 2 ? 2 : 6, length = variant == 2 ? 1 : 3;
        SCOPED_TRACE(variant);
        TempDir dir;
        std::string file = (dir.path() / "people.ndx").string();
        std::mt19937 rng(static_cast<unsigned>(7 + variant));
        // Few distinct keys, so that equal keys run across pages.
        auto makeKey = [&](std::uint32_t) {
            if (numeric) return numberKey(static_cast<double>(static_cast<int>(rng() % 400) - 200) / 4);
            std::string s;
            for (int i = 0; i < length; ++i) s += static_cast<char>('A' + rng() % static_cast<unsigned>(letters));
            return charKey(s, 12);
        };
        TagContent content;
        content.info.name = "PEOPLE";
        content.info.expression = numeric ? "QTY" : "UPPER(NAME)";
        content.info.type = numeric ? KeyType::Numeric : KeyType::Character;
        content.info.keyLength = numeric ? 8 : 12;
        Model model;
        std::vector<Key> keyOfRecord(1);
        std::uint32_t records = 0;
        for (; records < 300; ++records) {
            Key k = makeKey(records + 1);
            content.entries.push_back({k, records + 1});
            keyOfRecord.push_back(k);
            model.insert({keyText(k), records + 1});
        }
        writeNdx(file, content);
        {
            auto f = openNdx(file, true);
            EXPECT_EQ(f->check(records), "");
            IndexTag& tag = *f->tags().at(0);
            EXPECT_EQ(tag.info().expression, content.info.expression);
            for (int i = 0; i < 3000; ++i) {
                if (rng() % (variant == 2 ? 2 : 3) == 0 && records > 10) {
                    std::uint32_t r = 1 + rng() % records;
                    bool present = model.count({keyText(keyOfRecord[r]), r}) > 0;
                    EXPECT_EQ(tag.erase(keyOfRecord[r], r), present);
                    model.erase({keyText(keyOfRecord[r]), r});
                } else {
                    Key k = makeKey(++records);
                    keyOfRecord.push_back(k);
                    tag.insert(k, records);
                    model.insert({keyText(k), records});
                }
            }
            f->flush();
        }
        auto f = openNdx(file, false);
        IndexTag& tag = *f->tags().at(0);
        std::vector<std::string> expected = linesOf(model, numeric);
        EXPECT_EQ(tagLines(tag), expected);
        if (havePerlXBase()) EXPECT_EQ(perlIndexLines(file), expected);
        EXPECT_EQ(f->check(static_cast<std::uint32_t>(model.size())), "");
        EXPECT_NE(f->check(static_cast<std::uint32_t>(model.size()) + 1), "");
        // Ranges, open or closed at either end, against the model.
        for (int i = 0; i < 30; ++i) {
            Key a = makeKey(0), b = makeKey(0);
            if (numeric ? a.number > b.number : a.text > b.text) std::swap(a, b);
            const Key* lo = i % 5 == 0 ? nullptr : &a;
            const Key* hi = i % 7 == 0 ? nullptr : &b;
            std::vector<std::string> got, want;
            tag.range(lo, hi, [&](const KeyEntry& e) {
                got.push_back(keyText(e.key) + "|" + std::to_string(e.record));
                return true;
            });
            for (const auto& line : expected) {
                std::string k = line.substr(0, line.rfind('|'));
                bool above = !lo || (numeric ? std::stod(k) >= a.number : k >= a.text);
                bool below = !hi || (numeric ? std::stod(k) <= b.number : k <= b.text);
                if (above && below) want.push_back(line);
            }
            EXPECT_EQ(got, want) << i;
            EXPECT_EQ(tag.contains(a), std::any_of(expected.begin(), expected.end(), [&](const std::string& l) {
                          return l.substr(0, l.rfind('|')) == keyText(a);
                      }));
        }
    }
}

TEST(NdxFile, EmptiedAndRefilled)
{
    TempDir dir;
    std::string file = (dir.path() / "e.ndx").string();
    TagContent content;
    content.info = TagInfo{"E", "CODE", "", KeyType::Character, 4};
    writeNdx(file, content);
    if (havePerlXBase()) EXPECT_EQ(perlIndexLines(file), std::vector<std::string>{});
    auto f = openNdx(file, true);
    EXPECT_EQ(f->check(0), "");
    IndexTag& tag = *f->tags().at(0);
    for (std::uint32_t r = 1; r <= 500; ++r) tag.insert(charKey(std::to_string(r % 50), 4), r);
    for (std::uint32_t r = 1; r <= 500; ++r) ASSERT_TRUE(tag.erase(charKey(std::to_string(r % 50), 4), r)) << r;
    EXPECT_FALSE(tag.erase(charKey("1", 4), 1));
    tag.insert(charKey("Z", 4), 9);
    f->flush();
    EXPECT_EQ(tagLines(*openNdx(file, false)->tags().at(0)), std::vector<std::string>{"Z   |9"});
    if (havePerlXBase()) EXPECT_EQ(perlIndexLines(file), std::vector<std::string>{"Z   |9"});
}

TEST(NdxFile, DamagedFilesAreRefusedOrFailTheirCheck)
{
    TempDir dir;
    std::string file = (dir.path() / "d.ndx").string();
    TagContent content;
    content.info = TagInfo{"D", "CODE", "", KeyType::Character, 4};
    for (std::uint32_t r = 1; r <= 200; ++r) content.entries.push_back({charKey(std::to_string(r), 4), r});
    writeNdx(file, content);
    auto good = readBytes(file);
    auto bad = good;
    bad[12] = 0;  // key length 0
    bad[13] = 0;
    writeBytes(file, bad);
    EXPECT_THROW(openNdx(file, false), orvane::engine::Error);
    bad = good;
    bad[0] = 0xFF;  // root page beyond the file
    writeBytes(file, bad);
    EXPECT_NE(openNdx(file, false)->check(200), "");
    bad = good;
    bad.resize(bad.size() - 512);  // the last page lost
    writeBytes(file, bad);
    EXPECT_NE(openNdx(file, false)->check(200), "");
    writeBytes(file, std::vector<std::uint8_t>(100, 0));
    EXPECT_THROW(openNdx(file, false), orvane::engine::Error);
}
