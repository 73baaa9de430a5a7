// Field types of Access files that libmdb cannot decode itself, read by the
// reader from the bytes: Decimal scaled by its own scale, Large Number as a
// 64-bit integer, text outside the Basic Multilingual Plane; and Compact
// carrying them into the native database.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/engine.h"
#include "engine/jet/reader/jet_text.h"
#include "engine/jet/reader/jet_values.h"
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

// Changes the descriptor of every Double column (type 0x07, 8 bytes) of a
// Jet4/ACE file in place, in the first page of each table definition, by
// `change` (which gets the descriptor's 25 bytes). Returns how many.
template <class Change>
int changeDoubleColumns(std::vector<std::uint8_t>& file, Change change)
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
                change(d);
                ++changed;
            }
        }
    }
    return changed;
}

// A copy of `src` in `dir` with its Double columns changed.
template <class Change>
std::string changedCopy(const std::string& src, TempDir& dir, const std::string& name, Change change)
{
    auto bytes = readAll(src);
    EXPECT_GT(changeDoubleColumns(bytes, change), 0);
    std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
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
    // Type 0x13: the stored bytes stay, so each value reads as the integer with the Double's bits.
    std::string patched = changedCopy(src, dir, "bigint.accdb", [](std::uint8_t* d) { d[0] = 0x13; });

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

    // Compact stores them as 64-bit integers, with the same values.
    std::string target = dir.file("bigint.db");
    engine.compact(patched, target);
    auto copy = engine.open(target);
    for (const auto& t : after->tables()) {
        if (t.system) continue;
        auto fields = after->fields(t.name), copied = copy->fields(t.name);
        auto a = after->openRows(t.name), b = copy->openRows(t.name);
        for (; !a->atEnd() && !b->atEnd(); a->moveNext(), b->moveNext())
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].type == type::BigInt) {
                    EXPECT_EQ(copied[i].type, type::BigInt) << fields[i].name;
                    EXPECT_EQ(a->value(static_cast<int>(i)), b->value(static_cast<int>(i))) << fields[i].name;
                }
        EXPECT_EQ(a->atEnd(), b->atEnd());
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

// The calculated mark is read from the column descriptors' extra flags,
// which libmdb does not keep; a stored result shorter than the wrapper is
// the value itself.
TEST(JetTypes, CalculatedColumnsAreMarkedFromTheirDescriptors)
{
    std::string src = fixture("test2V2010.accdb");
    ASSERT_FALSE(src.empty()) << "a sample file is missing from tests/data/access";
    TempDir dir;
    std::string patched = changedCopy(src, dir, "calc.accdb", [](std::uint8_t* d) { d[16] |= 0xC0; });
    Engine engine;
    auto before = engine.open(src), after = engine.open(patched);
    int marked = 0;
    for (const auto& t : before->tables()) {
        if (t.system) continue;
        auto was = before->fields(t.name), now = after->fields(t.name);
        ASSERT_EQ(was.size(), now.size());
        for (std::size_t i = 0; i < was.size(); ++i) {
            EXPECT_EQ(was[i].type, now[i].type) << now[i].name;
            EXPECT_EQ((now[i].attributes & attr::Calculated) != 0, was[i].type == type::Double) << now[i].name;
            marked += (now[i].attributes & attr::Calculated) != 0;
        }
        auto a = before->openRows(t.name), b = after->openRows(t.name);
        for (; !a->atEnd() && !b->atEnd(); a->moveNext(), b->moveNext())
            for (std::size_t i = 0; i < was.size(); ++i) EXPECT_EQ(a->value(static_cast<int>(i)), b->value(static_cast<int>(i)));
    }
    EXPECT_GT(marked, 0);
}

// Stored results of calculated fields and Date/Time Extended values, built
// byte by byte as the format is described by the public Jet readers.
TEST(JetTypes, CalculatedResultsAndExtendedDatesDecode)
{
    auto wrapped = [](std::vector<unsigned char> result) {
        std::vector<unsigned char> v(20, 0);
        v[16] = static_cast<unsigned char>(result.size());
        v.insert(v.end(), result.begin(), result.end());
        v.insert(v.end(), 3, 0);
        return v;
    };
    auto text = wrapped({'a', 0, 'b', 0});
    jet::Span s = jet::calculatedResult(text.data(), text.size());
    EXPECT_EQ(jet::jet4TextToUtf8(text.data() + s.offset, s.size), "ab");
    auto shortValue = std::vector<unsigned char>{1, 2, 3};
    s = jet::calculatedResult(shortValue.data(), shortValue.size());
    EXPECT_EQ(s.offset, 0u);
    EXPECT_EQ(s.size, 3u);
    auto lying = wrapped({1, 2});
    lying[16] = 200;  // a length beyond the value is cut to what is there
    EXPECT_EQ(jet::calculatedResult(lying.data(), lying.size()).size, lying.size() - 20);

    struct Dec {
        std::vector<unsigned char> bytes;
        const char* text;
    } decimals[] = {
        // length 18 (scale, sign and 16 bytes), scale 3, positive, 50325 in the last 64-bit word
        {{18, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x95, 0xC4, 0, 0, 0, 0, 0, 0}, "50.325"},
        // length 14: a 32-bit word first, then one 64-bit word; negative, scale 0
        {{14, 0, 0, 1, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, "-18446744073709551618"},
        {{6, 0, 2, 0, 5, 0, 0, 0}, "0.05"},
    };
    for (const auto& d : decimals) {
        auto got = jet::calculatedDecimalText(d.bytes.data(), d.bytes.size());
        ASSERT_TRUE(got) << d.text;
        EXPECT_EQ(*got, d.text);
    }
    EXPECT_FALSE(jet::calculatedDecimalText(decimals[0].bytes.data(), 3));

    auto ext = [](const std::string& s) {
        std::vector<unsigned char> v(s.begin(), s.end());
        v.push_back(0);
        return jet::extendedDateText(v.data(), v.size());
    };
    // 2021-06-14 is day 737954 from 0001-01-01; 12:45:00 is second 45900, and
    // the seven digits of 100-nanosecond units follow the seconds directly.
    EXPECT_EQ(ext("0000000000000737954:0000000459000000000:7"), "2021-06-14 12:45:00");
    EXPECT_EQ(ext("0000000000000737954:0000000459001234500:7"), "2021-06-14 12:45:00.12345");
    EXPECT_EQ(ext("0000000000000000000:0000000000000000001:7"), "0001-01-01 00:00:00.0000001");
    EXPECT_EQ(ext("0000000000003652058:0000000863999999999:7"), "9999-12-31 23:59:59.9999999");
    EXPECT_EQ(ext("0000000000000737954:0000000000000000000:7"), "2021-06-14");
    EXPECT_FALSE(ext("0000000000000737954:0000000864000000000:7"));  // no 24:00:00
    EXPECT_FALSE(ext("000000000000073795x:0000000459000000000:7"));
    EXPECT_FALSE(ext("0000000000000737954"));
}
