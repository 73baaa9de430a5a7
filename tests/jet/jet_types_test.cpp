// Field types of Access files that libmdb cannot decode itself, read by the
// reader from the bytes: Decimal scaled by its own scale, Large Number as a
// 64-bit integer, text outside the Basic Multilingual Plane; and Compact
// carrying them into the native database.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/engine.h"
#include "engine/jet/reader/jet_text.h"
#include "engine/value_text.h"
#include "jet_test_support.h"

using namespace orvane::engine;
using namespace jettest;

namespace {

std::vector<std::uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns every Double column of a Jet4/ACE file (type 0x07, 8 bytes) into a
// Large Number column (type 0x13) in place, by its descriptor in the table
// definition page: the stored bytes stay, so each value then reads as the
// integer with the Double's bits. Returns how many columns were changed.
int doublesToLargeNumbers(std::vector<std::uint8_t>& file)
{
    constexpr std::size_t page = 4096, numColsAt = 45, numRealIndexesAt = 51, columnsAt = 63;
    auto u16 = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
    int changed = 0;
    for (std::size_t p = page; p + page <= file.size(); p += page) {
        if (file[p] != 0x02 || file[p + 1] != 0x01) continue;  // not a table definition
        const std::size_t cols = static_cast<std::size_t>(u16(p + numColsAt));
        const std::size_t realIndexes = u16(p + numRealIndexesAt) | static_cast<std::size_t>(u16(p + numRealIndexesAt + 2)) << 16;
        const std::size_t first = p + columnsAt + realIndexes * 12;
        for (std::size_t c = 0; c < cols && first + (c + 1) * 25 <= p + page; ++c) {
            std::uint8_t* d = &file[first + c * 25];
            if (d[0] == 0x07 && (d[23] | d[24] << 8) == 8) {
                d[0] = 0x13;
                ++changed;
            }
        }
    }
    return changed;
}

} // namespace

// The values mdb-reader's own tests state for these files: table "test",
// col1 'some data', col2..col7 Decimal = 1, 0, 0, 4, -1, 1; every Decimal
// of Access's default kind (precision 18, scale 0).
TEST(JetTypes, DecimalsAreScaledByTheirScale)
{
    for (const char* name : {"numeric.mdb", "numeric.accdb"}) {
        SCOPED_TRACE(name);
        std::string file = fixture(name);
        ASSERT_FALSE(file.empty()) << "a sample file is missing from tests/data/access";
        Engine engine;
        auto db = engine.open(file);
        auto fields = db->fields("test");
        ASSERT_EQ(fields.size(), 7u);
        for (std::size_t i = 1; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].type, type::Decimal);
            EXPECT_EQ(fields[i].size, 18);
            EXPECT_EQ(fields[i].scale, 0);
        }
        auto rows = db->openRows("test");
        ASSERT_FALSE(rows->atEnd());
        std::vector<std::string> got;
        for (int i = 0; i < 7; ++i) got.push_back(toText(rows->value(i)));
        EXPECT_EQ(got, (std::vector<std::string>{"some data", "1", "0", "0", "4", "-1", "1"}));
        rows->moveNext();
        EXPECT_TRUE(rows->atEnd());
    }
}

TEST(JetTypes, LargeNumbersReadAsTheirEightBytes)
{
    std::string src = fixture("test2V2010.accdb");
    ASSERT_FALSE(src.empty()) << "a sample file is missing from tests/data/access";
    TempDir dir;
    std::string patched = dir.file("bigint.accdb");
    auto bytes = readAll(src);
    ASSERT_GT(doublesToLargeNumbers(bytes), 0);
    std::ofstream(patched, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    Engine engine;
    auto before = engine.open(src);
    auto after = engine.open(patched);
    int compared = 0;
    for (const auto& t : before->tables()) {
        if (t.system) continue;
        auto was = before->fields(t.name), now = after->fields(t.name);
        ASSERT_EQ(was.size(), now.size());
        auto a = before->openRows(t.name), b = after->openRows(t.name);
        for (; !a->atEnd() && !b->atEnd(); a->moveNext(), b->moveNext()) {
            for (std::size_t i = 0; i < was.size(); ++i) {
                if (was[i].type != type::Double) continue;
                EXPECT_EQ(now[i].type, type::BigInt) << now[i].name;
                Value d = a->value(static_cast<int>(i)), n = b->value(static_cast<int>(i));
                if (d.isNull()) {
                    EXPECT_TRUE(n.isNull());
                    continue;
                }
                std::int64_t bits = 0;
                double real = d.asDouble();
                std::memcpy(&bits, &real, 8);
                ASSERT_EQ(n.kind(), Value::Kind::Integer) << now[i].name;
                EXPECT_EQ(n.asInteger(), bits) << now[i].name;
                ++compared;
            }
        }
        EXPECT_EQ(a->atEnd(), b->atEnd());
    }
    EXPECT_GT(compared, 0);

    // Compact stores them as 64-bit integers.
    std::string target = dir.file("bigint.db");
    engine.compact(patched, target);
    auto copy = engine.open(target);
    for (const auto& t : after->tables()) {
        if (t.system) continue;
        auto fields = after->fields(t.name), copied = copy->fields(t.name);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].type == type::BigInt) EXPECT_EQ(copied[i].type, type::BigInt) << fields[i].name;
    }
}

// No sample file holds text beyond the Basic Multilingual Plane; Access 2010
// stores it as UTF-16 pairs, which the reader joins into one character.
TEST(JetTypes, TextBeyondTheBasicPlaneKeepsItsCharacters)
{
    const std::uint8_t pair[] = {'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 'b', 0};  // "a😀b"
    EXPECT_EQ(jet::jet4TextToUtf8(pair, sizeof pair), "a\xF0\x9F\x98\x80" "b");
    const std::uint8_t compressed[] = {0xFF, 0xFE, 'h', 'i'};
    EXPECT_EQ(jet::jet4TextToUtf8(compressed, sizeof compressed), "hi");
}
