// Compact of Btrieve files into new native databases (the engine's copy
// through the row sets), checked with the sqlite3 shell.
#include <gtest/gtest.h>

#include <fstream>

#include "btrieve_test_support.h"
#include "btrieve_writer.h"
#include "engine/error.h"

using namespace orvane::engine;
using namespace btrieve_test;

namespace {

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(BtrieveCompact, EverySampleIntoANativeDatabase)
{
    for (const char* name : {"MBBSEMU.DAT", "VARIABLE.DAT", "MBMGEPLT.DAT", "BBSGEN.VIR", "GALTELA.DAT",
                             "WGSMENU2.DAT", "MULTIACS.DAT", "WCCACMS2.DAT"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string source = dir.copy(name);
        const std::string before = bytesOf(source);
        const std::string target = dir.file("copy.db");
        Engine engine;
        engine.compact(source, target);
        EXPECT_EQ(bytesOf(source), before);  // the source is only read
        EXPECT_EQ(sqliteShell(target, "PRAGMA integrity_check"), "ok\n");
        const std::string table = fs::path(name).stem().string();
        auto rows = engine.openRows(source, "btrieve", table);
        const auto all = readAll(*rows);
        EXPECT_EQ(sqliteShell(target, "SELECT COUNT(*) FROM \\\"" + table + "\\\""), std::to_string(all.size()) + "\n");

        // Fields, values and indexes as the source has them; unique where the key is.
        auto src = engine.open(source, false, false, "btrieve");
        auto copy = engine.open(target);
        EXPECT_FALSE(copy->readOnly());
        const auto fields = src->fields(table);
        const auto copied = copy->fields(table);
        ASSERT_EQ(copied.size(), fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(copied[i].name, fields[i].name);
        const auto indexes = src->indexes(table);
        const auto copiedIndexes = copy->indexes(table);
        ASSERT_EQ(copiedIndexes.size(), indexes.size());
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            EXPECT_EQ(copiedIndexes[i].fieldText(), indexes[i].fieldText());
            EXPECT_EQ(copiedIndexes[i].unique, indexes[i].unique);
        }
        auto back = readAll(*copy->openRows(table));
        ASSERT_EQ(back.size(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(back[i].values, all[i].values) << "record " << i;
    }
}

TEST(BtrieveCompact, MbbsEmuValuesAsTheShellReadsThem)
{
    TempDir dir;
    const std::string target = dir.file("copy.db");
    Engine engine;
    engine.compact(dir.copy("MBBSEMU.DAT"), target);
    EXPECT_EQ(sqliteShell(target, "SELECT Key1, Key2, Key3, Key4 FROM MBBSEMU ORDER BY Key4"),
              "Sysop|3444|3444|1\nSysop|7776|7776|2\nSysop|1052234073|StringValue|3\nSysop|-615634567|stringValue|4\n");
    EXPECT_EQ(sqliteShell(target, "SELECT length(Record) FROM MBBSEMU LIMIT 1"), "74\n");
}

TEST(BtrieveCompact, KeysOfLargeNumbersAndExactDigitsBecomeIndexes)
{
    // A file without a dictionary whose keys are an 8-byte INTEGER, an
    // 8-byte UNSIGNED BINARY and an 8-byte BFLOAT: Large Number, Decimal and
    // Text fields, each indexed in the copy.
    namespace gen = orvane::test::btrieve;
    TempDir dir;
    gen::FileShape shape;
    shape.recordLength = 24;
    shape.keys = {{0, 8, 0x0100, 1}, {8, 8, 0x0101, 14}, {16, 8, 0x0101, 9}};
    gen::Bytes r(24, 0);
    r[7] = 0x80;                          // INT64_MIN
    std::fill(r.begin() + 8, r.begin() + 16, 0xFF);  // 2^64 - 1
    const std::uint8_t tenth[] = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D};
    std::copy(std::begin(tenth), std::end(tenth), r.begin() + 16);
    const std::string source = dir.file("WIDE.DAT");
    gen::writeFile(source, gen::buildFile(shape, {r}));
    const std::string target = dir.file("copy.db");
    Engine engine;
    engine.compact(source, target);
    EXPECT_EQ(sqliteShell(target, "SELECT typeof(Key1), Key1, typeof(Key2), Key2, Key3 FROM WIDE"),
              "integer|-9223372036854775808|text|18446744073709551615|0.1\n");
    auto copy = engine.open(target);
    const auto indexes = copy->indexes("WIDE");
    ASSERT_EQ(indexes.size(), 3u);
    EXPECT_TRUE(indexes[0].unique);
    EXPECT_FALSE(indexes[1].unique);
}

} // namespace
