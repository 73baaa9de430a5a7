// The sample files from other programs, checked against what their sources'
// own test suites say the files hold: record counts and lengths, keys, and
// the values those suites spell out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "btrieve_test_support.h"
#include "engine/btrieve/btrieve_file.h"
#include "engine/btrieve/btrieve_types.h"

using namespace orvane::engine;
using namespace btrieve_test;
namespace bt = orvane::engine::btrieve;

namespace {

bt::BtrieveFile openFile(const std::string& name)
{
    return bt::BtrieveFile(std::make_unique<bt::FileSource>(sample(name)));
}

struct Sample {
    const char* file;
    int version;
    std::uint32_t records;
    std::uint16_t recordLength;
    std::size_t keys;
    bool variable;
};

// As the suites state them (the record length of a variable file is its fixed part).
const Sample samples[] = {
    {"MBBSEMU.DAT", 5, 4, 74, 4, false},   {"VARIABLE.DAT", 5, 1024, 8, 2, true},
    {"MBMGEPLT.DAT", 5, 22, 493, 3, false}, {"BBSGEN.VIR", 5, 0, 55, 2, true},
    {"GALTELA.DAT", 6, 73, 950, 3, false},  {"WGSMENU2.DAT", 6, 46, 448, 1, true},
    {"MULTIACS.DAT", 6, 0, 128, 3, true},  {"WCCACMS2.DAT", 6, 7639, 400, 1, false},
};

TEST(BtrieveSamples, EveryFileOpensWithoutADictionaryAndHoldsItsRecordCount)
{
    Engine engine;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        bt::BtrieveFile file = openFile(s.file);
        EXPECT_EQ(file.info().version, s.version);
        EXPECT_EQ(file.info().recordLength, s.recordLength);
        EXPECT_EQ(file.info().keys.size(), s.keys);
        EXPECT_EQ(file.info().layout != bt::RecordLayout::Fixed, s.variable);
        EXPECT_EQ(file.info().recordCount, s.records);

        // Chosen by its header, without a connect string: one table named
        // after the file, a field per key and the record.
        auto db = engine.open(sample(s.file));
        ASSERT_EQ(db->tables().size(), 1u);
        const std::string table = fs::path(s.file).stem().string();
        EXPECT_EQ(db->tables()[0].name, table);
        auto fields = db->fields(table);
        ASSERT_EQ(fields.size(), s.keys + 1);
        EXPECT_EQ(fields.back().name, "Record");
        EXPECT_EQ(fields.front().name, "Key1");
        EXPECT_EQ(db->indexes(table).size(), s.keys);

        auto rows = engine.openRows(sample(s.file), "btrieve", table);
        auto all = readAll(*rows);
        EXPECT_EQ(all.size(), s.records);
        for (const auto& r : all) {
            const auto& bytes = r.values.back().asBytes();
            if (s.variable) EXPECT_GE(bytes.size(), s.recordLength);
            else EXPECT_EQ(bytes.size(), s.recordLength);
        }
    }
}

TEST(BtrieveSamples, MbbsEmuKeysAndRecords)
{
    bt::BtrieveFile file = openFile("MBBSEMU.DAT");
    const auto& keys = file.info().keys;
    ASSERT_EQ(keys.size(), 4u);
    struct Expect {
        std::uint16_t offset, length;
        int type;
        bool duplicates;
    } expect[] = {{2, 32, bt::btype::ZString, true},
                  {34, 4, bt::btype::Integer, false},
                  {38, 32, bt::btype::ZString, true},
                  {70, 4, bt::btype::AutoInc, false}};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(keys[k].segments.size(), 1u);
        EXPECT_EQ(keys[k].segments[0].offset, expect[k].offset);
        EXPECT_EQ(keys[k].segments[0].length, expect[k].length);
        EXPECT_EQ(keys[k].segments[0].type, expect[k].type);
        EXPECT_EQ(keys[k].duplicates(), expect[k].duplicates);
    }

    Engine engine;
    auto all = readFile(engine, sample("MBBSEMU.DAT"));
    ASSERT_EQ(all.size(), 4u);
    struct Row {
        const char* key1;
        std::int64_t key2;
        const char* key3;
        std::int64_t key4;
    } rows[] = {{"Sysop", 3444, "3444", 1},
                {"Sysop", 7776, "7776", 2},
                {"Sysop", 1052234073, "StringValue", 3},
                {"Sysop", -615634567, "stringValue", 4}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].values[0].asText(), rows[i].key1);
        EXPECT_EQ(all[i].values[1].asInteger(), rows[i].key2);
        EXPECT_EQ(all[i].values[2].asText(), rows[i].key3);
        EXPECT_EQ(all[i].values[3].asInteger(), rows[i].key4);
    }
    auto db = engine.open(sample("MBBSEMU.DAT"), false, false, "btrieve");
    EXPECT_TRUE(db->fields("MBBSEMU")[3].isCounter());  // the AUTOINCREMENT key
}

TEST(BtrieveSamples, VariableRecordsAreWholeAcrossTheirFragments)
{
    // Record i: the magic 0xDEADBEEF, i % 64, i, then i bytes counting up.
    Engine engine;
    auto all = readFile(engine, sample("VARIABLE.DAT"));
    ASSERT_EQ(all.size(), 1024u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& b = all[i].values[2].asBytes();
        ASSERT_EQ(b.size(), 8 + i) << i;
        std::uint32_t magic;
        std::memcpy(&magic, b.data(), 4);
        EXPECT_EQ(magic, 0xDEADBEEFu);
        EXPECT_EQ(all[i].values[0].asInteger(), static_cast<std::int64_t>(i % 64));
        EXPECT_EQ(all[i].values[1].asInteger(), static_cast<std::int64_t>(i));
        for (std::size_t j = 0; j < i; ++j)
            if (b[8 + j] != static_cast<std::uint8_t>(j)) {
                ADD_FAILURE() << "record " << i << " byte " << j;
                break;
            }
    }
}

TEST(BtrieveSamples, SixPointXVariableRecordsHaveTheirDocumentedLengths)
{
    const std::map<std::string, std::size_t> lengths = {
        {"AACCOUNT", 448},   {"ADLTAGGED", 450},  {"ADOORS", 448},   {"AEMAIL", 448},    {"AEXIT", 448},
        {"AEXIT2", 450},     {"AFINGER", 450},    {"AFORUMS", 448},  {"AFTP", 450},      {"AFTPMENU", 828},
        {"AGLOBALS", 448},   {"AHELP", 448},      {"AHOST", 450},    {"AINFO", 828},     {"ALIBRARY", 448},
        {"ANETWORK", 1080},  {"APOLLS", 448},     {"AQWK", 448},     {"AREGISTRY", 448}, {"AREMOTE", 448},
        {"ARLOGIN", 450},    {"ATELE", 450},      {"ATELNET", 450},  {"ATOP", 2214},     {"AWORLNK", 450},
        {"AYOURSYS", 448},   {"CACCOUNT", 450},   {"CBROADCAST", 450}, {"CCSFTP", 450},  {"CDOORS", 450},
        {"CFINGER", 450},    {"CHOST", 450},      {"CLIBRARY", 450}, {"CMESSAGE", 450},  {"CNETWORK", 1080},
        {"CPOLLS", 450},     {"CREGISTRY", 450},  {"CREMOTE", 450},  {"CRLOGIN", 450},   {"CTELE", 448},
        {"CTELNET", 450},    {"CTOP", 1962},      {"CVIDSYSOP", 450}, {"CWORLDLINK", 702}, {"CWORLNK", 450},
        {"CWORMSG", 450},
    };
    Engine engine;
    auto all = readFile(engine, sample("WGSMENU2.DAT"));
    std::map<std::string, std::size_t> seen;
    for (const auto& r : all) seen[r.values[0].asText()] = r.values[1].asBytes().size();
    EXPECT_EQ(seen, lengths);
}

TEST(BtrieveSamples, SixPointXKeysAndCurrentPages)
{
    bt::BtrieveFile galtela = openFile("GALTELA.DAT");
    const auto& keys = galtela.info().keys;
    ASSERT_EQ(keys.size(), 3u);
    ASSERT_EQ(keys[0].segments.size(), 2u);
    EXPECT_EQ(keys[0].segments[0].length + keys[0].segments[1].length, 32);
    EXPECT_EQ(keys[1].segments[0].offset, 0);
    EXPECT_EQ(keys[1].segments[0].length, 16);
    EXPECT_EQ(keys[2].segments[0].offset, 16);
    EXPECT_EQ(keys[2].segments[0].length, 16);
    EXPECT_EQ(openFile("WGSMENU2.DAT").info().keys[0].segments[0].length, 17);

    // WCCACMS2 has many pages written again (the current copy of each is
    // read); its key runs from 1 without a gap.
    Engine engine;
    auto all = readFile(engine, sample("WCCACMS2.DAT"));
    ASSERT_EQ(all.size(), 7639u);
    std::vector<std::int64_t> keysSeen;
    for (const auto& r : all) {
        EXPECT_EQ(r.values[1].asBytes().size(), 400u);
        keysSeen.push_back(r.values[0].asInteger());
    }
    std::sort(keysSeen.begin(), keysSeen.end());
    for (std::size_t i = 0; i < keysSeen.size(); ++i) ASSERT_EQ(keysSeen[i], static_cast<std::int64_t>(i + 1));
}

} // namespace
